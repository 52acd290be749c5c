import { afterEach, describe, expect, it, vi } from "vitest";
import { QueryWindow } from "./window.svelte";

interface Answer {
  count: number;
  rows: number[];
}

// A route over the numbers 0..count-1 that refuses any query holding "bad"
// (served at a route of the table, which every address must name).
function serve(count: number) {
  const asked: string[] = [];
  vi.stubGlobal("fetch", async (route: string) => {
    asked.push(route);
    const url = new URL(route, "http://x");
    const q = url.searchParams.get("q") ?? "";
    if (q.includes("bad")) {
      return new Response(JSON.stringify({ error: `The term "${q}" is bad.`, term: q }), {
        status: 400,
      });
    }
    const offset = Number(url.searchParams.get("offset"));
    const limit = Number(url.searchParams.get("limit"));
    const n = q ? Math.floor(count / 2) : count;
    const rows = Array.from(
      { length: Math.max(0, Math.min(limit, n - offset)) },
      (_, i) => offset + i,
    );
    // The rows-only form answers the window under a name of its own.
    const answer = url.searchParams.get("part") === "rows" ? { window: rows } : { count: n, rows };
    return new Response(JSON.stringify(answer), { status: 200 });
  });
  return asked;
}

const route = "/api/query/postings";
const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => vi.unstubAllGlobals());

describe("a listing's windows", () => {
  it("loads the first window with the count, the others as they are shown", async () => {
    const asked = serve(1000);
    const w = new QueryWindow<Answer, number>(route, (a) => a.rows, undefined, 100);
    await w.load(new URLSearchParams());
    expect([w.count, w.row(0), w.row(99), w.row(100)]).toEqual([1000, 0, 99, undefined]);
    w.need(150, 320);
    w.need(150, 320);
    await settle();
    expect([w.row(150), w.row(399), w.row(400)]).toEqual([150, 399, undefined]);
    expect(asked).toEqual(
      [0, 100, 200, 300].map((offset) => `${route}?offset=${offset}&limit=100`),
    );
  });

  it("keeps the last good rows under a query the server cannot read", async () => {
    serve(1000);
    const w = new QueryWindow<Answer, number>(route, (a) => a.rows, undefined, 100);
    await w.load(new URLSearchParams("q=x"));
    await w.load(new URLSearchParams("q=bad"));
    expect([w.count, w.problem, w.shownParams.get("q")]).toEqual([
      500,
      { message: 'The term "bad" is bad.', term: "bad" },
      "x",
    ]);
    await w.load(new URLSearchParams("q=y"));
    expect(w.problem).toBeNull();
  });

  it("shows every row under the message when the first query cannot be read", async () => {
    serve(10);
    const w = new QueryWindow<Answer, number>(route, (a) => a.rows, undefined, 100);
    await w.load(new URLSearchParams("q=bad&from=2020-01-01"));
    expect([w.count, w.problem?.term, w.shownParams.toString()]).toEqual([
      10,
      "bad",
      "from=2020-01-01",
    ]);
  });

  it("asks the rows-only form for the windows after the first and for a download", async () => {
    const asked = serve(250);
    const form = { params: { part: "rows" }, rowsOf: (a: { window: number[] }) => a.window };
    const w = new QueryWindow(route, (a: Answer) => a.rows, undefined, 100, form);
    await w.load(new URLSearchParams("q=x"));
    w.need(0, 125);
    await settle();
    expect([w.count, w.row(0), w.row(100), w.row(124), w.row(125)]).toEqual([
      125,
      0,
      100,
      124,
      undefined,
    ]);
    expect(await w.all()).toEqual(Array.from({ length: 125 }, (_, i) => i));
    expect(asked).toEqual([
      `${route}?q=x&offset=0&limit=100`,
      `${route}?q=x&part=rows&offset=100&limit=100`,
      `${route}?q=x&part=rows&offset=0&limit=1000`,
    ]);
  });

  it("takes only the answer of the latest load", async () => {
    serve(1000);
    const w = new QueryWindow<Answer, number>(route, (a) => a.rows, undefined, 100);
    const first = w.load(new URLSearchParams("q=x"));
    const second = w.load(new URLSearchParams());
    await Promise.all([first, second]);
    expect(w.count).toBe(1000);
  });
});
