// Grouping postings for the charts.
import type { Posting } from "./api/types";

// The account cut to its first `depth` segments: Expenses:Food:Dining → Expenses:Food.
export function accountPrefix(account: string, depth: number): string {
  return account.split(":").slice(0, depth).join(":");
}

// Sums of amounts per bucket (columns) and per key (rows), keys sorted by total.
export function sumBy(
  buckets: [string, Posting[]][],
  key: (p: Posting) => string,
  amount: (p: Posting) => number = (p) => p.amount,
): { keys: string[]; sums: Map<string, number[]> } {
  const sums = new Map<string, number[]>();
  buckets.forEach(([, postings], column) => {
    for (const posting of postings) {
      const name = key(posting);
      let row = sums.get(name);
      if (!row) {
        row = new Array(buckets.length).fill(0);
        sums.set(name, row);
      }
      row[column] += amount(posting);
    }
  });
  const total = (name: string) => sums.get(name)!.reduce((a, b) => a + Math.abs(b), 0);
  const keys = [...sums.keys()].sort((a, b) => total(b) - total(a));
  return { keys, sums };
}

export function monthKey(date: Date): string {
  return `${date.getUTCFullYear()}-${String(date.getUTCMonth() + 1).padStart(2, "0")}`;
}

// Postings by calendar month, every month from the first to the last present.
export function byMonth(postings: Posting[]): [string, Posting[]][] {
  if (postings.length === 0) return [];
  const buckets = new Map<string, Posting[]>();
  let first = postings[0].date;
  let last = postings[0].date;
  for (const p of postings) {
    if (p.date < first) first = p.date;
    if (p.date > last) last = p.date;
  }
  for (
    let d = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth(), 1));
    d <= last;
    d = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 1))
  ) {
    buckets.set(monthKey(d), []);
  }
  for (const p of postings) buckets.get(monthKey(p.date))!.push(p);
  return [...buckets.entries()];
}

// The day of the latest posting in the lists, or null without one.
export function latestDate(lists: Iterable<Posting[] | null | undefined>): Date | null {
  let last: Date | null = null;
  for (const list of lists) for (const p of list ?? []) if (!last || p.date > last) last = p.date;
  return last;
}
