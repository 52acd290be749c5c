import { describe, expect, it } from "vitest";
import { filterRange, parseRange, rangeStart } from "./range";

const day = (text: string) => new Date(`${text}T00:00:00Z`);
const series = ["2015-06-01", "2020-12-10", "2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"].map(
  (d) => ({ date: day(d), value: 1 }),
);
const now = day("2023-12-10");

describe("time range", () => {
  it.each([
    ["1Y", ["2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"]],
    ["3Y", ["2020-12-10", "2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"]],
    ["5Y", ["2020-12-10", "2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"]],
    ["FY", ["2023-04-01", "2023-12-09", "2023-12-10"]],
    ["ALL", series.map((p) => p.date.toISOString().slice(0, 10))],
  ] as const)("%s keeps the points from its first day on", (range, days) => {
    expect(filterRange(series, range, now).map((p) => p.date.toISOString().slice(0, 10))).toEqual(days);
  });

  it("starts this financial year on 1 April, also in January to March", () => {
    expect(rangeStart("FY", day("2024-02-29"))?.toISOString().slice(0, 10)).toBe("2023-04-01");
    expect(rangeStart("1Y", day("2024-02-29"))?.toISOString().slice(0, 10)).toBe("2023-03-01");
  });

  it("reads the address's value, falling back to all", () => {
    expect(parseRange("3y")).toBe("3Y");
    expect(parseRange("fy")).toBe("FY");
    expect(parseRange("10Y")).toBe("ALL");
    expect(parseRange(null)).toBe("ALL");
  });

  it("leaves an empty series empty", () => {
    expect(filterRange([], "1Y", now)).toEqual([]);
  });
});
