import { describe, expect, it } from "vitest";
import { progress } from "./progress";

describe("retirement progress", () => {
  it.each([
    [{ savings_total: 3_000_000, swr: 4, yearly_expense: 600_000 }, 15_000_000, 20, 5],
    [{ savings_total: 30_000_000, swr: 3, yearly_expense: 600_000 }, 20_000_000, 150, 50],
    [{ savings_total: 100, swr: 4, yearly_expense: 0 }, 0, 0, 0],
    [{ savings_total: 100, swr: 0, yearly_expense: 10 }, 0, 0, 10],
  ])("%o", (input, target, percent, years) => {
    const p = progress(input);
    expect(p.target).toBeCloseTo(target, 6);
    expect(p.percent).toBeCloseTo(percent, 6);
    expect(p.years).toBeCloseTo(years, 6);
  });
});
