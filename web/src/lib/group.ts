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
