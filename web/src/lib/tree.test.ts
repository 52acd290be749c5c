import { describe, expect, it } from "vitest";
import { buildTree, nestTree } from "./tree";

describe("account trees", () => {
  it("adds every ancestor and puts parents before children", () => {
    const rows = buildTree({
      "Assets:Equity:NIFTY": 1,
      "Assets:Debt": 2,
      "Assets:Equity-Old": 3,
      "Assets:Equity:ABC": 4,
      Expenses: 5,
    });
    expect(rows.map((r) => [r.name, r.depth, r.hasChildren, r.value])).toEqual([
      ["Assets", 0, true, undefined],
      ["Assets:Debt", 1, false, 2],
      ["Assets:Equity", 1, true, undefined],
      ["Assets:Equity:ABC", 2, false, 4],
      ["Assets:Equity:NIFTY", 2, false, 1],
      ["Assets:Equity-Old", 1, false, 3],
      ["Expenses", 0, false, 5],
    ]);
    expect(rows[3]).toMatchObject({ label: "ABC", parent: "Assets:Equity" });
  });

  it("sums a node's own amount and its descendants' for tree maps", () => {
    const [assets] = nestTree({ Assets: 1, "Assets:A:X": 10, "Assets:A:Y": 5, "Assets:B": 2 });
    expect(assets.value).toBe(18);
    expect(assets.children.map((c) => [c.path, c.value])).toEqual([
      ["Assets:A", 15],
      ["Assets:B", 2],
    ]);
    expect(assets.children[0].children.map((c) => c.name)).toEqual(["X", "Y"]);
  });

  it("gives no rows for no accounts", () => {
    expect(buildTree({})).toEqual([]);
    expect(nestTree({})).toEqual([]);
  });
});
