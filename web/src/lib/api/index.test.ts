import { describe, expect, it } from "vitest";
import { dayReader, memberTexts, readAnswer, reviveAnswer } from "./index";

describe("reviveAnswer", () => {
  const paths = {
    date: true,
    rows: { "[]": { date: true } },
    byName: { "*": { end_date: true } },
  } as const;
  const revived = (answer: Record<string, unknown>) => reviveAnswer("/api/overview", answer, paths);

  it.each([
    ["2023-04-01T00:00:00Z", "2023-04-01T00:00:00.000Z"],
    ["2023-04-01T05:30:00+05:30", "2023-04-01T00:00:00.000Z"],
    ["2023-03-31T20:00:00-04:00", "2023-04-01T00:00:00.000Z"],
    ["0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"],
  ])("reads %s where the type puts a Date", (text, instant) => {
    const answer = revived({
      date: text,
      rows: [{ date: text }],
      byName: { "Assets:Bank": { end_date: text } },
    });
    for (const value of [
      answer.date,
      (answer.rows as { date: unknown }[])[0].date,
      (answer.byName as Record<string, { end_date: unknown }>)["Assets:Bank"].end_date,
    ]) {
      expect(value).toBeInstanceOf(Date);
      expect((value as Date).toISOString()).toBe(instant);
    }
  });

  it.each([
    ["a fraction of a second", "2023-04-01T00:00:00.5Z"],
    ["no zone", "2023-04-01T00:00:00"],
    ["a day only", "2023-04-01"],
    ["an offset without colon", "2023-04-01T00:00:00+0530"],
    ["surrounding text", " 2023-04-01T00:00:00Z"],
  ])("keeps the text with %s", (_, text) => {
    expect(revived({ date: text }).date).toBe(text);
  });

  it("leaves members the type does not name a Date alone, whatever their key", () => {
    const text = "2023-04-01T00:00:00Z";
    const answer = revived({
      payee: text,
      update_date: text,
      rows: [{ date: text, start_date: text }],
      byName: { x: { date: text } },
    });
    expect(answer.payee).toBe(text);
    expect(answer.update_date).toBe(text);
    expect((answer.rows as Record<string, unknown>[])[0].start_date).toBe(text);
    expect((answer.byName as Record<string, Record<string, unknown>>).x.date).toBe(text);
  });

  it("passes over absent, null and mistyped members", () => {
    expect(revived({ rows: null, byName: [] })).toEqual({ rows: null, byName: [] });
    expect(revived({ rows: { date: "2023-04-01T00:00:00Z" } })).toEqual({
      rows: { date: "2023-04-01T00:00:00Z" },
    });
  });

  it("shares one Date among the members with the same text", () => {
    const answer = revived({
      rows: [{ date: "2023-04-01T00:00:00Z" }, { date: "2023-04-01T00:00:00Z" }],
    }) as { rows: { date: Date }[] };
    expect(answer.rows[0].date).toBe(answer.rows[1].date);
  });
});

describe("readAnswer", () => {
  it("reads the dates that the route's declared type holds", () => {
    const day = "2023-04-01T00:00:00Z";
    const posting = {
      id: 1,
      transaction_id: "1",
      date: day,
      payee: day,
      account: "Assets:Bank",
      commodity: "INR",
      quantity: 1,
      amount: 1,
      market_amount: 1,
    };
    const answer = readAnswer<{
      transactions: {
        date: unknown;
        payee: string;
        postings: { date: unknown; payee: string }[];
      }[];
    }>(
      "/api/query/transactions?q=x&offset=0&limit=1",
      JSON.stringify({
        transactions: [{ id: "1", date: day, payee: day, postings: [posting], matched: [0] }],
      }),
    );
    const [t] = answer.transactions;
    expect(t.date).toBeInstanceOf(Date);
    expect(t.postings[0].date).toBe(t.date);
    expect([t.payee, t.postings[0].payee]).toEqual([day, day]);
  });

  it("keeps the text of a timeline typed as text", () => {
    const day = "2023-04-01T00:00:00Z";
    const aggregate = { date: day, account: "Assets", amount: 1, market_amount: 1 };
    const answer = readAnswer<{
      aggregates: Record<string, { date: unknown }>;
      aggregates_timeline: Record<string, { date: unknown }>[];
    }>(
      "/api/allocation",
      JSON.stringify({
        aggregates: { Assets: aggregate },
        aggregates_timeline: [{ Assets: aggregate }],
        allocation_targets: null,
      }),
    );
    expect(answer.aggregates.Assets.date).toBeInstanceOf(Date);
    expect(answer.aggregates_timeline[0].Assets.date).toBe(day);
  });

  it("refuses a route the table does not declare", () => {
    expect(() => readAnswer("/api/nothing?x=1", "{}")).toThrow(
      "/api/nothing has no answer type in the route table",
    );
  });
});

describe("dayReader", () => {
  it("reads each text once and keeps text that is no date", () => {
    const day = dayReader();
    const a = day("2023-04-01T05:30:00+05:30");
    expect(a.toISOString()).toBe("2023-04-01T00:00:00.000Z");
    expect(day("2023-04-01T05:30:00+05:30")).toBe(a);
    expect(day("2023-04-01")).toBe("2023-04-01");
  });
});

describe("memberTexts", () => {
  const graph = { "2023 - 24": { nodes: [{ id: 0, name: "Income:Salary" }], links: [] } };
  const keys = ["expenses", "graph"];
  const read = (text: string) => memberTexts(text, keys)?.map((t) => JSON.parse(t));

  it.each([
    ["members in order", { expenses: [{ payee: "x" }], graph }],
    [
      "a payee that spells a member inside a string",
      { expenses: [{ payee: ',"graph":{"a":1}}' }], graph },
    ],
  ])("slices %s as the whole parse reads them", (_, answer) => {
    expect(read(` ${JSON.stringify(answer)}\n`)).toEqual([answer.expenses, answer.graph]);
  });

  it.each([
    ["a nested member of the same name first", { expenses: [{ x: 0, graph: 1 }], graph }],
    ["a member after the last one named", { expenses: [], graph, after: [1, 2] }],
  ])("gives slices that do not parse for %s", (_, answer) => {
    expect(() => read(JSON.stringify(answer))).toThrow();
  });

  it.each([
    ["a missing member", '{"expenses":[]}'],
    ["members in another order", '{"graph":{},"expenses":[]}'],
    ["no object", "null"],
  ])("gives undefined for %s", (_, text) => {
    expect(memberTexts(text, keys)).toBeUndefined();
  });
});
