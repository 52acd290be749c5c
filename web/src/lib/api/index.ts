// movra's JSON API client. To add a route: write its response type and one
// typed function `getX()`/`postX(body)` calling `get`/`post` in the file of
// its area (reports.ts for the report pages, listings.ts, sync.ts, ledger.ts
// for the editor, templates and prediction) and export it from here if it is
// used across areas. Responses are read as text and parsed with a reviver
// that turns date-time strings under date keys into Date objects.

// A date and time at whole seconds with Z or a signed hh:mm offset.
const dateTime = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:Z|[+-]\d{2}:\d{2})$/;

export function reviveDates(key: string, value: unknown): unknown {
  if (typeof value === "string" && key.includes("date") && dateTime.test(value)) {
    return new Date(value);
  }
  return value;
}

// Same result as JSON.parse(text, reviveDates), but a plain parse and one walk
// over the tree take a third of the time on the multi-megabyte reports.
export function parseJSON<T = unknown>(text: string): T {
  const value: unknown = JSON.parse(text);
  // Reports repeat the same day thousands of times: each text is read once
  // and its Date shared.
  const toDate = dayReader() as (text: string) => string | Date;
  if (value !== null && typeof value === "object") revive(value as Record<string, unknown>, toDate);
  return value as T;
}

function revive(node: Record<string, unknown> | unknown[], toDate: (text: string) => string | Date) {
  if (Array.isArray(node)) {
    // Array items sit under index keys, which never contain "date".
    for (const item of node) if (item !== null && typeof item === "object") revive(item as never, toDate);
    return;
  }
  for (const key in node) {
    const value = node[key];
    if (typeof value === "string") {
      if (key.includes("date")) node[key] = toDate(value);
    } else if (value !== null && typeof value === "object") {
      revive(value as never, toDate);
    }
  }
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

// A day's date from its RFC 3339 text, read once per distinct text and
// shared by every member with that text (so never change a Date in place):
// reports and listings have many members on a few thousand days.
export function dayReader(): (text: unknown) => Date {
  const days = new Map<string, Date>();
  return (text) => {
    if (typeof text !== "string") return text as Date;
    let date = days.get(text);
    if (date === undefined) {
      // Text that is no date stays text, as with the reviver.
      if (!dateTime.test(text)) return text as unknown as Date;
      date = new Date(text);
      days.set(text, date);
    }
    return date;
  };
}

export type Parse<T> = (text: string) => T;

export async function ajax<T = unknown>(
  route: string,
  init?: RequestInit,
  parse: Parse<T> = parseJSON<T>,
): Promise<T> {
  if (init?.method && init.method !== "GET") kept.clear();
  const response = await fetch(route, init);
  const text = await response.text();
  if (!response.ok) {
    let message = `${response.status} ${response.statusText}`;
    let body: unknown;
    try {
      body = parseJSON<{ error?: string }>(text);
      const error = (body as { error?: unknown } | null)?.error;
      if (typeof error === "string") message = error;
    } catch {
      // an empty or non-JSON error body keeps the status text
    }
    throw new APIError(response.status, message, body);
  }
  return parse(text);
}

export function get<T = unknown>(route: string, parse?: Parse<T>): Promise<T> {
  return ajax<T>(route, undefined, parse);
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
