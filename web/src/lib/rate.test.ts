import { describe, expect, it } from "vitest";
import { cellText } from "./components/table";
import { rateCard, rateCell, rateColumn } from "./rate";

describe("rates not found", () => {
  it.each([
    [12.345, "found", "+12.35%"],
    [0, "one_sign", "n/a (one sign)"],
    [0, "no_root", "n/a (out of range)"],
    [0, "no_flows", "n/a (no flows)"],
    [null, "no_index", "n/a (no index)"],
    [null, "no_benchmark_price", "n/a (no price)"],
    [null, undefined, "n/a (not found)"],
  ])("writes %s with %s as %s", (value, reason, text) => {
    expect(rateCell(value, reason)).toBe(text);
  });

  it("keeps a 0 that was not found out of sorting and the CSV, and says why in the card", () => {
    const column = rateColumn<{ v: number; s: string }>("XIRR", (r) => ({
      value: r.v,
      reason: r.s,
    }));
    expect(column.value({ v: 0, s: "one_sign" })).toBeNull();
    expect(cellText(column, { v: 0, s: "one_sign" })).toBe("n/a (one sign)");
    expect(column.value({ v: 0, s: "found" })).toBe(0);
    expect(rateCard(0, "no_flows")).toEqual({
      value: "n/a",
      tone: "",
      note: "no money put in or taken out",
    });
    expect(rateCard(-9.5, "found", false)).toEqual({ value: "-9.50%", tone: "" });
  });
});
