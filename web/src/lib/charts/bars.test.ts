import { describe, expect, test } from "vitest";
import { barSpans, labelStep } from "./bars";

describe("barSpans", () => {
  test("stacked bars pile positives up and negatives down, each from zero", () => {
    const { spans, low, high } = barSpans(
      [
        [10, -4],
        [5, 6],
        [-3, -2],
      ],
      true,
    );
    expect(spans).toEqual([
      [
        [0, 10],
        [-4, 0],
      ],
      [
        [10, 15],
        [0, 6],
      ],
      [
        [-3, 0],
        [-6, -4],
      ],
    ]);
    expect([low, high]).toEqual([-6, 15]);
  });

  test("side by side bars each start at zero", () => {
    const { spans, low, high } = barSpans(
      [
        [60, 40],
        [55, 45],
        [-5, 5],
      ],
      false,
    );
    expect(spans[2]).toEqual([
      [-5, 0],
      [0, 5],
    ]);
    expect([low, high]).toEqual([-5, 60]);
  });

  test("no series gives an empty chart around zero", () => {
    expect(barSpans([], true)).toEqual({ spans: [], low: 0, high: 0 });
  });
});

test.each([
  [36, 1000, 8, 3],
  [12, 1000, 8, 1],
  [120, 300, 8, 25],
])("labelStep(%d categories, %d px, %d chars) = %d", (count, width, chars, step) => {
  expect(labelStep(count, width, chars)).toBe(step);
});
