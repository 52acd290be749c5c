import { describe, expect, it } from "vitest";
import { combine } from "./combine";

const day = (d: number) => new Date(Date.UTC(2023, 0, d));
const point = (d: number, investment: number, withdrawal: number, gain: number) => ({
  date: day(d),
  investment_amount: investment,
  withdrawal_amount: withdrawal,
  gain_amount: gain,
});

describe("a group's series", () => {
  it("adds accounts that start late and carries an emptied account's last day on", () => {
    const sold = {
      account: "A",
      xirr: 0,
      rate_status: "found" as const,
      overview_timeline: [point(1, 100, 0, 0), point(2, 100, 110, 10)],
    };
    const late = {
      account: "B",
      xirr: 0,
      rate_status: "found" as const,
      overview_timeline: [point(2, 50, 0, 1), point(3, 50, 0, 2)],
    };
    const empty = { account: "C", xirr: 0, rate_status: "found" as const, overview_timeline: null };
    expect(combine([sold, late, empty])).toEqual([
      point(1, 100, 0, 0),
      point(2, 150, 110, 11),
      point(3, 150, 110, 12),
    ]);
  });

  it("is empty without points", () => {
    expect(combine([])).toEqual([]);
  });
});
