// movra's JSON API client. To add a route: write the type of its answer in
// the file of its area (reports.ts for the report pages, query.ts for the
// listings, ledger.ts for the editor, templates and prediction), give it its
// entry in the table of ./routes, and a function `getX()` calling
// `answer(route)` (or `post` for a POST route). Members typed Date arrive as
// RFC 3339 text and are read into Date objects where the route's type puts
// them; the build writes where that is for every route (virtual:answer-dates).
import dates from "virtual:answer-dates";
import type { Route, Routes } from "./routes";

// Where a route's answer holds its Date members: "[]" for every item of an
// array, "*" for every member of a record, true for the date itself.
export type DatePaths = { [key: string]: DatePaths | true };

const datesOf: Partial<Record<Route, DatePaths>> = dates;

// The table entry of an address: its path without the query.
function routeOf(address: string): Route {
  const path = address.split("?", 1)[0];
  if (!(path in datesOf)) throw new Error(`${path} has no answer type in the route table`);
  return path as Route;
}

// Reads the Date members of a route's answer (or of some of its members) in
// place, each distinct text once: reports repeat the same day thousands of
// times, and every member with that text shares one Date.
export function reviveAnswer<T>(
  route: Route,
  value: T,
  paths: DatePaths | undefined = datesOf[route],
): T {
  if (paths && value !== null && typeof value === "object")
    revive(value as never, paths, dayReader());
  return value;
}

function revive(
  node: Record<string, unknown> | unknown[],
  paths: DatePaths,
  day: (text: unknown) => Date,
) {
  for (const key in paths) {
    const sub = paths[key];
    if (key === "[]" || key === "*") {
      // Items of an array, or every member of a record.
      if (Array.isArray(node) !== (key === "[]")) continue;
      const holder = node as Record<string, unknown>;
      if (Array.isArray(node))
        for (let i = 0; i < node.length; i++) at(holder, i as never, sub, day);
      else for (const k in holder) at(holder, k, sub, day);
    } else if (!Array.isArray(node) && key in node) {
      at(node, key, sub, day);
    }
  }
}

function at(
  holder: Record<string, unknown>,
  key: string,
  sub: DatePaths | true,
  day: (text: unknown) => Date,
) {
  const value = holder[key];
  if (sub === true) {
    if (typeof value === "string") holder[key] = day(value);
  } else if (value !== null && typeof value === "object") {
    revive(value as never, sub, day);
  }
}

// The answer of the route at `address` (its path and query) from its text.
export function readAnswer<T>(address: string, text: string): T {
  return reviveAnswer(routeOf(address), JSON.parse(text) as T);
}

export class APIError extends Error {
  constructor(
    readonly status: number,
    message: string,
    // The parsed answer, where it was JSON (a refused save carries both texts).
    readonly body?: unknown,
  ) {
    super(message);
  }
}

// A date and time at whole seconds with Z or a signed hh:mm offset.
const dateTime = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:Z|[+-]\d{2}:\d{2})$/;

// A day's date from its RFC 3339 text, read once per distinct text and
// shared by every member with that text (so never change a Date in place):
// reports and listings have many members on a few thousand days. Text that
// is no such date stays text.
export function dayReader(): (text: unknown) => Date {
  const days = new Map<string, Date>();
  return (text) => {
    if (typeof text !== "string") return text as Date;
    let date = days.get(text);
    if (date === undefined) {
      if (!dateTime.test(text)) return text as unknown as Date;
      date = new Date(text);
      days.set(text, date);
    }
    return date;
  };
}

export type Parse<T> = (text: string) => T;

// POST answers hold no dates: they are read as they are.
export async function ajax<T = unknown>(
  route: string,
  init?: RequestInit,
  parse: Parse<T> = (text) => JSON.parse(text) as T,
): Promise<T> {
  if (init?.method && init.method !== "GET") kept.clear();
  const response = await fetch(route, init);
  const text = await response.text();
  if (!response.ok) {
    let message = `${response.status} ${response.statusText}`;
    let body: unknown;
    try {
      body = JSON.parse(text) as unknown;
      const error = (body as { error?: unknown } | null)?.error;
      if (typeof error === "string") message = error;
    } catch {
      // an empty or non-JSON error body keeps the status text
    }
    throw new APIError(response.status, message, body);
  }
  return parse(text);
}

// A GET of any address of the route table, its answer read as that route's.
export function get<T = unknown>(
  address: string,
  parse: Parse<T> = (text) => readAnswer<T>(address, text),
): Promise<T> {
  routeOf(address);
  return ajax<T>(address, undefined, parse);
}

// The answer of a route of the table, with the query parameters given
// (each written as encodeURIComponent writes it).
export function answer<R extends Route, T = Routes[R]>(
  route: R,
  params: Record<string, string> = {},
  parse?: Parse<T>,
): Promise<T> {
  const query = Object.entries(params)
    .map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(value)}`)
    .join("&");
  return get<T>(query ? `${route}?${query}` : route, parse);
}

// The last answer of a route that several pages read (the expense pages
// share one of about 11 MB), kept for this document until anything is
// posted: a sync reloads the document, and a save changes the journal.
const kept = new Map<string, Promise<unknown>>();

// `key` names the kept answer when a page keeps its own reading of the route.
export function getShared<T = unknown>(route: string, parse?: Parse<T>, key = route): Promise<T> {
  let answer = kept.get(key) as Promise<T> | undefined;
  if (!answer) {
    answer = get<T>(route, parse);
    kept.set(key, answer);
    // A failure is asked again next time.
    answer.catch(() => kept.get(key) === answer && kept.delete(key));
  }
  return answer;
}

// The text of each member of an answer's object, for members written in
// the order of `keys`, so that a page can parse only those it needs. Inside
// JSON text every quote of a string is escaped, so `"key":` after `{` or `,`
// can only start a member; where it starts a nested member instead, the
// slices around it do not parse, and the caller reads the whole answer.
// Undefined when a member is not found in that order.
export function memberTexts(text: string, keys: string[]): string[] | undefined {
  const starts: number[] = [];
  const ends: number[] = [];
  let from = 0;
  for (const [i, key] of keys.entries()) {
    const marker = `${i === 0 ? "{" : ","}${JSON.stringify(key)}:`;
    const at = i === 0 ? text.indexOf(marker) : text.indexOf(marker, from);
    if (at < 0 || (i === 0 && text.slice(0, at).trim() !== "")) return undefined;
    if (i > 0) ends.push(at);
    from = at + marker.length;
    starts.push(from);
  }
  const end = text.lastIndexOf("}");
  if (end < from) return undefined;
  ends.push(end);
  return starts.map((start, i) => text.slice(start, ends[i]));
}

// Forgets the kept answers: the server's data changed.
export function forgetShared() {
  kept.clear();
}

export function post<T = unknown>(route: string, body: unknown): Promise<T> {
  return ajax<T>(route, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
}

export type { Posting } from "./types";
