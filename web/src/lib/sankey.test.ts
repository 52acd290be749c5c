import { describe, expect, it } from "vitest";
import { acyclicFlows, sankeyLayout } from "./sankey";

const graph = (names: string[], links: [number, number, number][]) => ({
  nodes: names.map((name, i) => ({ id: i + 1, name })),
  links: links.map(([source, target, value]) => ({ source, target, value })),
});

describe("flows for the sankey diagram", () => {
  it("nets money that moved both ways between two accounts", () => {
    const { kept, dropped } = acyclicFlows(
      graph(
        ["Assets:Checking", "Assets:Equity:NIFTY"],
        [
          [1, 2, 1000],
          [2, 1, 300],
        ],
      ),
    );
    expect(kept).toEqual([
      { source: "Assets:Checking", target: "Assets:Equity:NIFTY", value: 700 },
    ]);
    expect(dropped).toEqual([]);
  });

  it("drops an exact round trip", () => {
    expect(
      acyclicFlows(
        graph(
          ["A", "B"],
          [
            [1, 2, 5],
            [2, 1, 5],
          ],
        ),
      ).kept,
    ).toEqual([]);
  });

  it("sets aside the smallest link of a longer cycle and keeps the rest", () => {
    const { kept, dropped } = acyclicFlows(
      graph(
        ["Income:Salary", "Assets:Checking", "Assets:Debt", "Expenses:Rent"],
        [
          [1, 2, 100],
          [2, 3, 50],
          [3, 1, 1],
          [2, 4, 30],
        ],
      ),
    );
    expect(kept.map((f) => `${f.source}>${f.target}`)).toEqual([
      "Income:Salary>Assets:Checking",
      "Assets:Checking>Assets:Debt",
      "Assets:Checking>Expenses:Rent",
    ]);
    expect(dropped).toEqual([{ source: "Assets:Debt", target: "Income:Salary", value: 1 }]);
  });

  it("ignores self links and links to unknown nodes", () => {
    expect(
      acyclicFlows(
        graph(
          ["A"],
          [
            [1, 1, 5],
            [1, 9, 5],
          ],
        ),
      ).kept,
    ).toEqual([]);
  });
});

describe("sankeyLayout", () => {
  const flows = [
    { source: "Income:Salary", target: "Assets:Checking", value: 60 },
    { source: "Income:Salary", target: "Expenses:Tax", value: 40 },
    { source: "Assets:Checking", target: "Expenses:Food", value: 50 },
    { source: "Income:Interest", target: "Assets:EPF", value: 10 },
  ];
  const { nodes, links } = sankeyLayout(flows, { width: 416, height: 230, nodeWidth: 16, gap: 10 });
  const node = (name: string) => nodes.find((n) => n.name === name)!;

  it("puts sources first, each node after what feeds it, and where money ends last", () => {
    const columns = Object.fromEntries(nodes.map((n) => [n.name, n.column]));
    expect(columns).toEqual({
      "Income:Salary": 0,
      "Income:Interest": 0,
      "Assets:Checking": 1,
      "Expenses:Tax": 2,
      "Expenses:Food": 2,
      "Assets:EPF": 2,
    });
    expect(node("Expenses:Food").x).toBe(400);
  });

  it("makes nodes as tall as their larger side, the fullest column filling the height", () => {
    // The first column holds 110 over one gap, the last 100 over two: the
    // first sets the scale, 220 px for 110.
    const scale = 2;
    expect(node("Income:Salary").height).toBeCloseTo(100 * scale);
    expect(node("Assets:Checking").height).toBeCloseTo(60 * scale);
    const first = nodes.filter((n) => n.column === 0).sort((a, b) => a.y - b.y);
    expect(first.map((n) => n.name)).toEqual(["Income:Salary", "Income:Interest"]);
    expect(first[1].y + first[1].height).toBeCloseTo(230);
  });

  it("stacks a node's links inside it without overlap", () => {
    for (const n of nodes) {
      for (const [side, top] of [
        ["source", "sy"],
        ["target", "ty"],
      ] as const) {
        const mine = links.filter((l) => l[side] === n.name).sort((a, b) => a[top] - b[top]);
        let end = n.y;
        for (const l of mine) {
          expect(l[top]).toBeCloseTo(end);
          end = l[top] + l.width;
        }
        expect(end).toBeLessThanOrEqual(n.y + n.height + 1e-9);
      }
    }
  });
});
