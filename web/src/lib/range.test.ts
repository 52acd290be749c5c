import { describe, expect, it } from "vitest";
import {
  addressRange,
  customRange,
  filterRange,
  rangeParams,
  rangeStart,
  withRange,
} from "./range";

const day = (text: string) => new Date(`${text}T00:00:00Z`);
const series = [
  "2015-06-01",
  "2020-12-10",
  "2022-12-10",
  "2023-04-01",
  "2023-12-09",
  "2023-12-10",
].map((d) => ({ date: day(d), value: 1 }));
const now = day("2023-12-10");

describe("time range", () => {
  it.each([
    ["1Y", ["2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"]],
    ["3Y", ["2020-12-10", "2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"]],
    ["5Y", ["2020-12-10", "2022-12-10", "2023-04-01", "2023-12-09", "2023-12-10"]],
    ["FY", ["2023-04-01", "2023-12-09", "2023-12-10"]],
    ["ALL", series.map((p) => p.date.toISOString().slice(0, 10))],
  ] as const)("%s keeps the points from its first day on", (range, days) => {
    expect(filterRange(series, range, now).map((p) => p.date.toISOString().slice(0, 10))).toEqual(
      days,
    );
  });

  it("starts this financial year on 1 April, also in January to March", () => {
    expect(rangeStart("FY", day("2024-02-29"))?.toISOString().slice(0, 10)).toBe("2023-04-01");
    expect(rangeStart("1Y", day("2024-02-29"))?.toISOString().slice(0, 10)).toBe("2023-03-01");
  });

  it("reads the address's value, falling back to all", () => {
    const read = (search: string) => addressRange(new URLSearchParams(search)) ?? "ALL";
    expect(read("range=3y")).toBe("3Y");
    expect(read("range=fy")).toBe("FY");
    expect(read("range=10Y")).toBe("ALL");
    expect(read("")).toBe("ALL");
  });

  it("leaves an empty series empty", () => {
    expect(filterRange([], "1Y", now)).toEqual([]);
  });
});

describe("custom range and the address", () => {
  it.each([
    ["2020-12-10..2023-04-01", ["2020-12-10", "2022-12-10", "2023-04-01"]],
    ["2023-01-01..", ["2023-04-01", "2023-12-09", "2023-12-10"]],
    ["..2020-12-10", ["2015-06-01", "2020-12-10"]],
  ] as const)("%s keeps the points between its days, both included", (range, days) => {
    expect(filterRange(series, range, now).map((p) => p.date.toISOString().slice(0, 10))).toEqual(
      days,
    );
  });

  it.each([
    ["?range=5Y", "5Y"],
    ["?range=fy&q=x", "FY"],
    ["?from=2019-04-01&to=2020-03-31&range=1Y", "2019-04-01..2020-03-31"],
    ["?from=2019-04-01", "2019-04-01.."],
    ["?to=2020-02-30", null],
    ["?from=2019-4-1", null],
    ["?range=10Y", null],
    ["", null],
  ])("reads %s as %s", (search, range) => {
    expect(addressRange(new URLSearchParams(search))).toBe(range);
  });

  it.each([
    ["/assets/gain", "?range=5Y&q=x&account=A", "/assets/gain?range=5Y"],
    ["/assets/gain", "?q=food", "/assets/gain"],
    [
      "/account/Assets:Bank",
      "?from=2019-04-01&to=2020-03-31",
      "/account/Assets:Bank?from=2019-04-01&to=2020-03-31",
    ],
    ["/ledger/posting?q=a", "?range=1Y", "/ledger/posting?q=a&range=1Y"],
  ])("a link to %s from %s carries the range only", (path, search, href) => {
    expect(withRange(path, search)).toBe(href);
  });

  it("writes presets and custom days into their own parameters", () => {
    expect(rangeParams("3Y")).toEqual({ range: "3Y", from: null, to: null });
    expect(rangeParams("2019-04-01..")).toEqual({ range: null, from: "2019-04-01", to: null });
    expect(customRange("2019-04-01", "bad")).toBe("2019-04-01..");
    expect(customRange("", "")).toBeNull();
  });
});
