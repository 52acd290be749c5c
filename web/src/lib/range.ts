// The time-range control of the time-series charts, applied in the browser.
import { fyStart } from "./fy";

export const ranges = ["1Y", "3Y", "5Y", "FY", "ALL"] as const;
export type Range = (typeof ranges)[number];

export const rangeLabels: Record<Range, string> = {
  "1Y": "1Y",
  "3Y": "3Y",
  "5Y": "5Y",
  FY: "This FY",
  ALL: "All",
};

export function parseRange(text: string | null, fallback: Range = "ALL"): Range {
  const upper = (text ?? "").toUpperCase();
  return (ranges as readonly string[]).includes(upper) ? (upper as Range) : fallback;
}

// The first day shown, or null for the whole series.
export function rangeStart(range: Range, now: Date): Date | null {
  const years = { "1Y": 1, "3Y": 3, "5Y": 5 } as Record<string, number>;
  if (range === "ALL") return null;
  if (range === "FY") return fyStart(now);
  const start = new Date(now.getTime());
  start.setUTCFullYear(start.getUTCFullYear() - years[range]);
  return start;
}

export function filterRange<T extends { date: Date }>(series: T[], range: Range, now = new Date()): T[] {
  const start = rangeStart(range, now);
  if (!start) return series;
  return series.filter((point) => point.date.getTime() >= start.getTime());
}
