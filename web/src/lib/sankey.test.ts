import { describe, expect, it } from "vitest";
import { acyclicFlows } from "./sankey";

const graph = (names: string[], links: [number, number, number][]) => ({
  nodes: names.map((name, i) => ({ id: i + 1, name })),
  links: links.map(([source, target, value]) => ({ source, target, value })),
});

describe("flows for the sankey diagram", () => {
  it("nets money that moved both ways between two accounts", () => {
    const { kept, dropped } = acyclicFlows(
      graph(["Assets:Checking", "Assets:Equity:NIFTY"], [
        [1, 2, 1000],
        [2, 1, 300],
      ]),
    );
    expect(kept).toEqual([{ source: "Assets:Checking", target: "Assets:Equity:NIFTY", value: 700 }]);
    expect(dropped).toEqual([]);
  });

  it("drops an exact round trip", () => {
    expect(acyclicFlows(graph(["A", "B"], [[1, 2, 5], [2, 1, 5]])).kept).toEqual([]);
  });

  it("sets aside the smallest link of a longer cycle and keeps the rest", () => {
    const { kept, dropped } = acyclicFlows(
      graph(["Income:Salary", "Assets:Checking", "Assets:Debt", "Expenses:Rent"], [
        [1, 2, 100],
        [2, 3, 50],
        [3, 1, 1],
        [2, 4, 30],
      ]),
    );
    expect(kept.map((f) => `${f.source}>${f.target}`)).toEqual([
      "Income:Salary>Assets:Checking",
      "Assets:Checking>Assets:Debt",
      "Assets:Checking>Expenses:Rent",
    ]);
    expect(dropped).toEqual([{ source: "Assets:Debt", target: "Income:Salary", value: 1 }]);
  });

  it("ignores self links and links to unknown nodes", () => {
    expect(acyclicFlows(graph(["A"], [[1, 1, 5], [1, 9, 5]])).kept).toEqual([]);
  });
});
