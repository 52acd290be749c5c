import { describe, expect, it } from "vitest";
import type { Posting } from "./api/types";
import { accountPrefix, byMonth, sumBy } from "./group";

const posting = (date: string, account: string, amount: number) =>
  ({ date: new Date(`${date}T00:00:00Z`), account, amount }) as Posting;

describe("grouping postings", () => {
  it("fills every month between the first and the last, also empty ones", () => {
    const months = byMonth([
      posting("2023-01-31", "Expenses:Food", 1),
      posting("2023-03-01", "Expenses:Rent", 2),
      posting("2023-01-01", "Expenses:Food", 3),
    ]);
    expect(months.map(([key, list]) => [key, list.length])).toEqual([
      ["2023-01", 2],
      ["2023-02", 0],
      ["2023-03", 1],
    ]);
    expect(byMonth([])).toEqual([]);
  });

  it("sums per key and bucket, largest key first", () => {
    const { keys, sums } = sumBy(
      [
        [
          "a",
          [
            posting("2023-01-01", "Expenses:Food:Out", 5),
            posting("2023-01-02", "Expenses:Rent", 100),
          ],
        ],
        ["b", [posting("2023-02-01", "Expenses:Food", -2)]],
      ],
      (p) => accountPrefix(p.account, 2),
    );
    expect(keys).toEqual(["Expenses:Rent", "Expenses:Food"]);
    expect(sums.get("Expenses:Food")).toEqual([5, -2]);
    expect(sums.get("Expenses:Rent")).toEqual([100, 0]);
  });
});
