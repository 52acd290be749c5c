import { expect, test } from "vitest";
import { groupColours, shareSeries, type TimelineDay } from "./shares";

// A placeholder parent comes first, dated the zero day, as the route writes it.
const day = (date: string, amounts: Record<string, [number, number]>): TimelineDay =>
  Object.fromEntries([
    ["Assets", { date: "0001-01-01T00:00:00Z", account: "Assets", amount: 0, market_amount: 0 }],
    ...Object.entries(amounts).map(([account, [amount, market_amount]]) => [
      account,
      { date: `${date}T00:00:00Z`, account, amount, market_amount },
    ]),
  ]);

test("shares per two-level group sum to 100 on each day, and a range keeps its days", () => {
  const timeline = [
    day("2020-01-01", {
      "Assets:Equity:A": [100, 100],
      "Assets:Equity:B": [50, 100],
      "Assets:Debt:C": [200, 200],
    }),
    day("2024-06-01", {
      "Assets:Equity:A": [100, 300],
      "Assets:Debt:C": [0, 0],
      "Assets:Debt:D": [100, 100],
    }),
  ];
  const text = JSON.stringify(timeline);
  const all = shareSeries(text, "ALL");
  expect(all.groups).toEqual(["Assets:Debt", "Assets:Equity"]);
  expect(all.series).toEqual([
    [
      [Date.parse("2020-01-01T00:00:00Z"), 50],
      [Date.parse("2024-06-01T00:00:00Z"), 25],
    ],
    [
      [Date.parse("2020-01-01T00:00:00Z"), 50],
      [Date.parse("2024-06-01T00:00:00Z"), 75],
    ],
  ]);
  const year = shareSeries(text, "1Y", new Date("2024-12-31T00:00:00Z"));
  expect(year.series.map((s) => s.length)).toEqual([1, 1]);
  for (const none of ["[]", "null", ""])
    expect(shareSeries(none, "ALL")).toEqual({ groups: [], series: [] });
});

test("a timeline whose text does not cut into days where they end gives the shares of the whole", () => {
  const days = [
    day("2020-01-01", { "Assets:Odd}},{Name:A": [100, 100], "Assets:Debt:C": [100, 300] }),
    {},
    day("2021-01-01", { "Assets:Odd}},{Name:A": [100, 100], "Assets:Debt:C": [100, 100] }),
  ];
  const shares = shareSeries(JSON.stringify(days), "ALL");
  expect(shares.groups).toEqual(["Assets:Debt", "Assets:Odd}},{Name"]);
  expect(shares.series[0].map(([, v]) => v)).toEqual([75, 50]);
  // Spaces between the members, as another writer might put them, read the same.
  expect(shareSeries(JSON.stringify(days, null, 1), "ALL")).toEqual(shares);
});

test("a group has the same colour whatever order a chart meets it in", () => {
  const a = groupColours(["Assets:Equity", "Assets:Bank", "Assets:Equity"]);
  const b = groupColours(["Assets:Bank", "Assets:Equity"]);
  expect(a("Assets:Equity")).toBe(b("Assets:Equity"));
  expect(a("Assets:Bank")).not.toBe(a("Assets:Equity"));
  // A group only the history has takes a colour of its own.
  expect(a("Assets:Gold")).not.toBe(a("Assets:Bank"));
  expect(a("Assets:Gold")).toBe(a("Assets:Gold"));
});
