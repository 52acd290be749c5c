// The time range of the time-series charts, applied in the browser: one of
// the preset buttons, or custom days written "from..to" (either side may be
// open), as the address carries them in ?from= and ?to=.
import { fyStart } from "./fy";

export const ranges = ["1Y", "3Y", "5Y", "FY", "ALL"] as const;
export type Preset = (typeof ranges)[number];
type Custom = `${string}..${string}`;
export type Range = Preset | Custom;

export const rangeLabels: Record<Preset, string> = {
  "1Y": "1Y",
  "3Y": "3Y",
  "5Y": "5Y",
  FY: "This FY",
  ALL: "All",
};

const isoDay = /^\d{4}-\d{2}-\d{2}$/;

// A day written yyyy-mm-dd that the calendar has, else null.
function parseDay(text: string | null | undefined): Date | null {
  if (!text || !isoDay.test(text)) return null;
  const date = new Date(`${text}T00:00:00Z`);
  return Number.isNaN(date.getTime()) || date.toISOString().slice(0, 10) !== text ? null : date;
}

function isPreset(range: string): range is Preset {
  return (ranges as readonly string[]).includes(range);
}

// The custom range of two days (either may be empty), or null when neither is a day.
export function customRange(from: string | null, to: string | null): Custom | null {
  const start = parseDay(from) ? from! : "";
  const end = parseDay(to) ? to! : "";
  return start || end ? `${start}..${end}` : null;
}

export function customDays(range: Range): { from: string; to: string } | null {
  if (isPreset(range)) return null;
  const [from, to] = range.split("..");
  return { from: from ?? "", to: to ?? "" };
}

// The first day shown, or null for the whole series.
export function rangeStart(range: Range, now: Date): Date | null {
  const years = { "1Y": 1, "3Y": 3, "5Y": 5 } as Record<string, number>;
  const custom = customDays(range);
  if (custom) return parseDay(custom.from);
  if (range === "ALL") return null;
  if (range === "FY") return fyStart(now);
  const start = new Date(now.getTime());
  start.setUTCFullYear(start.getUTCFullYear() - years[range]);
  return start;
}

// The last day shown (included), or null for no end: only a custom range has one.
export function rangeEnd(range: Range): Date | null {
  const custom = customDays(range);
  return custom ? parseDay(custom.to) : null;
}

export function filterRange<T extends { date: Date }>(
  series: T[],
  range: Range,
  now = new Date(),
): T[] {
  const start = rangeStart(range, now)?.getTime() ?? null;
  const end = rangeEnd(range)?.getTime() ?? null;
  if (start === null && end === null) return series;
  return series.filter((point) => {
    const t = point.date.getTime();
    return (start === null || t >= start) && (end === null || t <= end);
  });
}

// The range as the address carries it: ?range= for a preset, ?from= and ?to= for custom days.
export function rangeParams(range: Range): Record<"range" | "from" | "to", string | null> {
  const custom = customDays(range);
  if (custom) return { range: null, from: custom.from || null, to: custom.to || null };
  return { range, from: null, to: null };
}

// The range of an address: custom days win over a preset; null when it names none.
export function addressRange(params: URLSearchParams): Range | null {
  const custom = customRange(params.get("from"), params.get("to"));
  if (custom) return custom;
  const preset = (params.get("range") ?? "").toUpperCase();
  return isPreset(preset) ? preset : null;
}

// The part of an address that carries the range to another page ("" or "?range=5Y" ...).
function carriedSearch(search: string): string {
  const range = addressRange(new URLSearchParams(search));
  if (!range) return "";
  const out = new URLSearchParams();
  for (const [key, value] of Object.entries(rangeParams(range))) if (value) out.set(key, value);
  return `?${out.toString()}`;
}

// A page's address with the range of the current one: the menu and the account links.
export function withRange(path: string, search: string): string {
  const carried = carriedSearch(search);
  if (!carried) return path;
  return path.includes("?") ? `${path}&${carried.slice(1)}` : `${path}${carried}`;
}

// The range as words, for a note beside a figure.
export function describeRange(range: Range): string {
  const custom = customDays(range);
  if (!custom) return rangeLabels[range as Preset];
  if (custom.from && custom.to) return `${custom.from} to ${custom.to}`;
  return custom.from ? `from ${custom.from}` : `up to ${custom.to}`;
}
