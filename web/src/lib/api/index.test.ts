import { describe, expect, it } from "vitest";
import { dayReader, memberTexts, parseJSON, reviveDates } from "./index";

describe("parseJSON", () => {
  it.each([
    ["date", "2023-04-01T00:00:00Z", "2023-04-01T00:00:00.000Z"],
    ["date", "2023-04-01T05:30:00+05:30", "2023-04-01T00:00:00.000Z"],
    ["end_date", "2023-03-31T20:00:00-04:00", "2023-04-01T00:00:00.000Z"],
    ["date", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00.000Z"],
  ])("revives %s %s", (key, text, instant) => {
    const value = parseJSON<Record<string, unknown>>(JSON.stringify({ [key]: text }))[key];
    expect(value).toBeInstanceOf(Date);
    expect((value as Date).toISOString()).toBe(instant);
  });

  it.each([
    ["a fraction of a second", "date", "2023-04-01T00:00:00.5Z"],
    ["no zone", "date", "2023-04-01T00:00:00"],
    ["a day only", "date", "2023-04-01"],
    ["an offset without colon", "date", "2023-04-01T00:00:00+0530"],
    ["a key without date", "payee", "2023-04-01T00:00:00Z"],
    ["a key in other letter case", "Date", "2023-04-01T00:00:00Z"],
    ["surrounding text", "date", " 2023-04-01T00:00:00Z"],
  ])("keeps the text with %s", (_, key, text) => {
    expect(parseJSON<Record<string, unknown>>(JSON.stringify({ [key]: text }))[key]).toBe(text);
  });

  it("revives nested members and leaves array items under other keys alone", () => {
    const parsed = parseJSON<{
      postings: { date: unknown; payee: string }[];
      dates: unknown[];
    }>(
      '{"postings":[{"date":"2023-04-01T00:00:00Z","payee":"2023-04-01T00:00:00Z"}],' +
        '"dates":["2023-04-01T00:00:00Z"]}',
    );
    expect(parsed.postings[0].date).toBeInstanceOf(Date);
    expect(parsed.postings[0].payee).toBe("2023-04-01T00:00:00Z");
    expect(parsed.dates[0]).toBe("2023-04-01T00:00:00Z");
  });
});

describe("dayReader", () => {
  it("reads each text as the reviver would, once", () => {
    const day = dayReader();
    const a = day("2023-04-01T05:30:00+05:30");
    expect(a.toISOString()).toBe("2023-04-01T00:00:00.000Z");
    expect(day("2023-04-01T05:30:00+05:30")).toBe(a);
    expect(day("2023-04-01")).toBe("2023-04-01");
  });
});

describe("parseJSON against JSON.parse with the reviver", () => {
  it("gives the same tree for nested objects, arrays and scalars", () => {
    const text = JSON.stringify({
      date: "2023-04-01T00:00:00Z",
      list: [{ start_date: "2023-04-01T00:00:00+05:30", n: 1 }, "2023-04-01T00:00:00Z", [null, { date: "x" }]],
      deep: { a: { end_date: "2024-03-31T00:00:00Z", no: null, t: true } },
      "0": "2023-04-01T00:00:00Z",
    });
    expect(parseJSON(text)).toEqual(JSON.parse(text, reviveDates));
    for (const scalar of ["1", '"2023-04-01T00:00:00Z"', "null", "[]"]) {
      expect(parseJSON(scalar)).toEqual(JSON.parse(scalar, reviveDates));
    }
  });
});

describe("memberTexts", () => {
  const graph = { "2023 - 24": { nodes: [{ id: 0, name: "Income:Salary" }], links: [] } };
  const keys = ["expenses", "graph"];
  const read = (text: string) => memberTexts(text, keys)?.map((t) => JSON.parse(t));

  it.each([
    ["members in order", { expenses: [{ payee: "x" }], graph }],
    ["a payee that spells a member inside a string", { expenses: [{ payee: ',"graph":{"a":1}}' }], graph }],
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
