import { describe, expect, test } from "vitest";
import { areaPath, bandPath, linear, nearest, niceTicks, stackPoints, timeTicks } from "./plot";

describe("niceTicks", () => {
  test.each([
    [0, 1_234_567, [0, 500_000, 1_000_000, 1_500_000]],
    [-35_000, 120_000, [-50_000, 0, 50_000, 100_000, 150_000]],
    [0.1, 0.7, [0, 0.2, 0.4, 0.6, 0.8]],
    [0, 0, [0, 1]],
  ])("covers %d..%d with round steps", (low, high, ticks) => {
    expect(niceTicks(low, high)).toEqual(ticks);
  });

  test("a flat series still gets a range around it", () => {
    const ticks = niceTicks(5e7, 5e7);
    expect(ticks[0]).toBeLessThan(5e7);
    expect(ticks.at(-1)).toBeGreaterThan(5e7);
  });
});

describe("timeTicks", () => {
  const day = (s: string) => new Date(`${s}T00:00:00`).getTime();

  test("ten years get one tick every two years on a first of January", () => {
    const ticks = timeTicks(day("2015-04-05"), day("2025-03-31")).map((t) =>
      new Date(t).getFullYear(),
    );
    expect(ticks).toEqual([2016, 2018, 2020, 2022, 2024]);
    for (const t of timeTicks(day("2015-04-05"), day("2025-03-31")))
      expect(new Date(t).getMonth()).toBe(0);
  });

  test("one year gets firsts of months within the range", () => {
    const ticks = timeTicks(day("2024-04-10"), day("2025-04-09"));
    expect(ticks.length).toBeGreaterThan(2);
    expect(ticks.length).toBeLessThanOrEqual(6);
    for (const t of ticks) {
      expect(new Date(t).getDate()).toBe(1);
      expect(t).toBeGreaterThanOrEqual(day("2024-04-10"));
    }
  });
});

describe("paths and lookup", () => {
  const points: [number, number][] = [
    [0, 0],
    [10, 5],
    [20, 10],
  ];
  const x = linear(0, 20, 0, 200);
  const y = linear(0, 10, 100, 0);

  test("an area closes on its baseline", () => {
    expect(areaPath(points, x, y, 0)).toBe(
      "M0.0,100.0L0.0,100.0L100.0,50.0L200.0,0.0L200.0,100.0Z",
    );
  });

  test.each([
    [-5, 0],
    [4, 0],
    [6, 1],
    [15, 2],
    [99, 2],
  ])("the nearest point to %d is %d", (t, index) => {
    expect(nearest(points, t)).toBe(index);
  });
});

describe("stackPoints", () => {
  test("stacked series add up day by day; others stay as they are", () => {
    const [a, b, c] = stackPoints([
      {
        stack: "s",
        points: [
          [1, 10],
          [2, 20],
        ],
      },
      {
        stack: "s",
        points: [
          [1, 5],
          [2, -5],
        ],
      },
      {
        points: [
          [1, 7],
          [2, 8],
        ],
      },
    ]);
    expect(a).toEqual({
      upper: [
        [1, 10],
        [2, 20],
      ],
      lower: [
        [1, 0],
        [2, 0],
      ],
    });
    expect(b).toEqual({
      upper: [
        [1, 15],
        [2, 15],
      ],
      lower: [
        [1, 10],
        [2, 20],
      ],
    });
    expect(c).toEqual({
      upper: [
        [1, 7],
        [2, 8],
      ],
      lower: null,
    });
  });

  test("a band runs along the upper line and back along the lower", () => {
    const x = linear(0, 10, 0, 100);
    const y = linear(0, 10, 100, 0);
    expect(
      bandPath(
        [
          [0, 5],
          [10, 5],
        ],
        [
          [0, 0],
          [10, 0],
        ],
        x,
        y,
      ),
    ).toBe("M0.0,50.0L100.0,50.0L100.0,100.0L0.0,100.0Z");
  });
});

test("a clamped scale keeps values outside its domain at its ends", () => {
  const y = linear(0, 100, 200, 0, true);
  expect([y(-5), y(50), y(130)]).toEqual([200, 100, 0]);
  expect(linear(0, 100, 200, 0)(-5)).toBe(210);
});
