import { describe, expect, it } from "vitest";
import {
  filterOrder,
  haystack,
  indexRows,
  LazyTexts,
  Narrowing,
  nextSort,
  sortedOrder,
  terms,
} from "./listing";

interface Row {
  payee: string;
  account: string;
  commodity: string;
  amount: number;
}

const rows: Row[] = [
  { payee: "Salary", account: "Income:Salary:Acme", commodity: "INR", amount: -100 },
  { payee: "Swiggy order", account: "Expenses:Food", commodity: "INR", amount: 5 },
  { payee: "SIP", account: "Assets:Equity:NIFTY", commodity: "NIFTY", amount: 50 },
  { payee: "swiggy Order", account: "Expenses:Food", commodity: "INR", amount: 5 },
  { payee: "Rent", account: "Expenses:Rent", commodity: "INR", amount: 280 },
];
const { haystacks } = indexRows(rows, (r) => haystack(r.payee, r.account, r.commodity));
const all = sortedOrder(rows, null, false);
const list = (order: Uint32Array) => [...order];

describe("filter", () => {
  it.each([
    ["", [0, 1, 2, 3, 4]],
    ["   ", [0, 1, 2, 3, 4]],
    ["SWIGGY", [1, 3]],
    ["expenses", [1, 3, 4]],
    ["nifty", [2]],
    ["food order", [1, 3]],
    ["food rent", []],
    ["inr expenses:r", [4]],
    ["nowhere", []],
    ["y", [0, 1, 2, 3]],
    ["w d", [1, 3]],
    [":", [0, 1, 2, 3, 4]],
    ["é", []],
    ["9", []],
  ])("%j keeps rows %j", (query, kept) => {
    expect(list(filterOrder(all, haystacks, query))).toEqual(kept);
    // The same through the rows' character bits.
    const texts = new LazyTexts(rows.length, (i) => haystacks[i]);
    expect(list(filterOrder(all, texts.all(), query, texts.masks()))).toEqual(kept);
  });

  it("does not match across the parts of a row", () => {
    // "acme\ninr" holds "e\ni" but no term holds a line break
    expect(list(filterOrder(all, haystacks, "acmeinr"))).toEqual([]);
  });

  it("keeps the sorted order", () => {
    const byAmount = sortedOrder(rows, (r) => r.amount, true);
    expect(list(filterOrder(byAmount, haystacks, "expenses"))).toEqual([4, 1, 3]);
  });

  it("splits terms on any white space", () => {
    expect(terms(" Food\tRENT  x ")).toEqual(["food", "rent", "x"]);
  });
});

describe("sort", () => {
  it.each([
    ["amount ascending", (r: Row) => r.amount, false, [0, 1, 3, 2, 4]],
    ["amount descending", (r: Row) => r.amount, true, [4, 2, 1, 3, 0]],
    ["payee ascending, letter case ignored, ties in given order", (r: Row) => r.payee, false, [4, 0, 2, 1, 3]],
    ["payee descending, ties in given order", (r: Row) => r.payee, true, [1, 3, 2, 0, 4]],
  ])("%s", (_, key, descending, order) => {
    expect(list(sortedOrder(rows, key, descending))).toEqual(order);
  });

  it("orders numbers inside text by value", () => {
    const named = ["Fund 10", "Fund 9", "Fund 100"].map((payee) => ({ ...rows[0], payee }));
    expect(list(sortedOrder(named, (r) => r.payee, false))).toEqual([1, 0, 2]);
  });

  it("turns a second click on a column around", () => {
    const first = nextSort(null, "date", true);
    expect(first).toEqual({ column: "date", descending: true });
    expect(nextSort(first, "date")).toEqual({ column: "date", descending: false });
    expect(nextSort(first, "payee")).toEqual({ column: "payee", descending: false });
  });
});

describe("narrowing while typing", () => {
  it("gives what a full filter gives, searching only the rows kept before", () => {
    const narrowing = new Narrowing();
    let searched = 0;
    const texts = () => {
      searched++;
      return haystacks;
    };
    for (const query of ["e", "ex", "expenses", "expenses f", "expenses r", "", "INR s", "inr sw"]) {
      expect(list(narrowing.run(all, texts, query))).toEqual(list(filterOrder(all, haystacks, query)));
    }
    expect(searched).toBe(7);
  });

  it("starts again when the order changed", () => {
    const narrowing = new Narrowing();
    narrowing.run(all, () => haystacks, "expenses");
    const byAmount = sortedOrder(rows, (r) => r.amount, true);
    expect(list(narrowing.run(byAmount, () => haystacks, "expenses f"))).toEqual([1, 3]);
  });
});
