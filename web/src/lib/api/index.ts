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

// The same as JSON.parse(text, reviveDates), in a walk after a plain parse:
// a reviver is called for every value and costs seconds on the 30 MB of a
// 130,000-posting listing. The listings repeat few days, so each text is
// read once (every member still gets a Date of its own).
export function parseJSON<T = unknown>(text: string): T {
  const days = new Map<string, number>();
  const revive = (value: unknown) => {
    if (Array.isArray(value)) {
      for (const item of value) if (item !== null && typeof item === "object") revive(item);
      return;
    }
    const record = value as Record<string, unknown>;
    for (const key in record) {
      const member = record[key];
      if (typeof member === "string") {
        if (!key.includes("date")) continue;
        let time = days.get(member);
        if (time === undefined && dateTime.test(member)) {
          time = new Date(member).getTime();
          days.set(member, time);
        }
        if (time !== undefined) record[key] = new Date(time);
      } else if (member !== null && typeof member === "object") {
        revive(member);
      }
    }
  };
  const parsed: unknown = JSON.parse(text);
  if (parsed !== null && typeof parsed === "object") revive(parsed);
  return parsed as T;
}

export class APIError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

// A day's date from its RFC 3339 text, read once per distinct text and
// shared by every member with that text (so never change a Date in place):
// for the listings, whose date members are known and whose 130,000 postings
// fall on a few thousand days.
export function dayReader(): (text: unknown) => Date {
  const days = new Map<string, Date>();
  return (text) => {
    if (typeof text !== "string") return text as Date;
    let date = days.get(text);
    if (date === undefined) {
      date = new Date(dateTime.test(text) ? text : NaN);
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
  const response = await fetch(route, init);
  const text = await response.text();
  if (!response.ok) {
    let message = `${response.status} ${response.statusText}`;
    try {
      const body = parseJSON<{ error?: string }>(text);
      if (body && typeof body.error === "string") message = body.error;
    } catch {
      // an empty or non-JSON error body keeps the status text
    }
    throw new APIError(response.status, message);
  }
  return parse(text);
}

export function get<T = unknown>(route: string, parse?: Parse<T>): Promise<T> {
  return ajax<T>(route, undefined, parse);
}

export function post<T = unknown>(route: string, body: unknown): Promise<T> {
  return ajax<T>(route, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
}

export type { Posting } from "./types";
