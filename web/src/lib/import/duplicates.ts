// Statement rows that are in the journal already: a journal transaction a few
// days apart with the same amount and a similar payee (the same statement
// imported twice matches exactly). Each journal transaction answers for one
// row at most, so that two equal purchases on a day stay two.
import type { Transaction as Produced } from "./check";
import { postingValue } from "./check";

export interface JournalTransaction {
  id: string;
  date: string; // YYYY-MM-DD
  payee: string;
  amounts: number[]; // the postings' amounts in the default currency
  text: string; // the entry as the page shows it
}

const nearDays = 4;

// The day number (days since 1970-01-01) of a YYYY-MM-DD text.
export const day = (text: string) =>
  Date.UTC(+text.slice(0, 4), +text.slice(5, 7) - 1, +text.slice(8, 10)) / 86_400_000;

function words(payee: string): Set<string> {
  return new Set(payee.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? []);
}

// Share of the words of the shorter payee found in the other.
export function payeeLikeness(a: string, b: string): number {
  const x = words(a);
  const y = words(b);
  if (x.size === 0 || y.size === 0)
    return a.trim().toLowerCase() === b.trim().toLowerCase() ? 1 : 0;
  const [small, large] = x.size <= y.size ? [x, y] : [y, x];
  let shared = 0;
  for (const w of small) if (large.has(w)) shared++;
  return shared / small.size;
}

function amountsOf(tx: Produced): number[] {
  const out: number[] = [];
  tx.postings.forEach((_, i) => {
    const v = postingValue(tx, i);
    if (v && v.value !== 0) out.push(Math.round(Math.abs(v.value) * 100));
  });
  return out;
}

export class DuplicateFinder {
  private byDay = new Map<number, JournalTransaction[]>();
  private claimed = new Set<string>();

  constructor(journal: JournalTransaction[] = []) {
    this.add(journal);
  }

  // More of the journal's transactions (none of them given before).
  add(journal: JournalTransaction[]) {
    for (const t of journal) {
      const d = day(t.date);
      let list = this.byDay.get(d);
      if (!list) this.byDay.set(d, (list = []));
      list.push(t);
    }
  }

  // Forget the rows matched so far (a new rendering of the statement).
  reset() {
    this.claimed.clear();
  }

  // The journal entry the transaction repeats, claimed for it; null when none.
  find(tx: Produced): JournalTransaction | null {
    const amounts = new Set(amountsOf(tx));
    if (amounts.size === 0) return null;
    const d = day(tx.date.replace(/\//g, "-"));
    let best: { t: JournalTransaction; score: number } | null = null;
    for (let off = 0; off <= nearDays; off++) {
      for (const at of off === 0 ? [d] : [d - off, d + off]) {
        for (const t of this.byDay.get(at) ?? []) {
          if (this.claimed.has(t.id)) continue;
          if (!t.amounts.some((a) => amounts.has(Math.round(Math.abs(a) * 100)))) continue;
          const like = payeeLikeness(tx.payee, t.payee);
          if (like < 0.5) continue;
          // Nearer days and likelier payees first; the same day and payee is the best.
          const score = like * 10 - off;
          if (!best || score > best.score) best = { t, score };
        }
      }
    }
    if (best) this.claimed.add(best.t.id);
    return best?.t ?? null;
  }
}

// Days counted from 1970-01-01; a span holds both its ends.
export interface Span {
  from: number;
  to: number;
}

export const dayText = (d: number) => new Date(d * 86_400_000).toISOString().slice(0, 10);

// The days of the journal entries that these transactions could repeat.
export function spanOf(transactions: Produced[]): Span | null {
  if (transactions.length === 0) return null;
  const days = transactions.map((t) => day(t.date.replace(/\//g, "-")));
  return { from: Math.min(...days) - nearDays, to: Math.max(...days) + nearDays };
}

// What of `wanted` lies outside `covered`, as spans that join `covered` into
// one span again (the days between the two included).
export function missingSpans(covered: Span | null, wanted: Span): Span[] {
  if (!covered) return [wanted];
  const out: Span[] = [];
  if (wanted.from < covered.from) out.push({ from: wanted.from, to: covered.from - 1 });
  if (wanted.to > covered.to) out.push({ from: covered.to + 1, to: wanted.to });
  return out;
}

// The listing's transactions in the form the finder reads; amounts are in
// the default currency.
export function fromListing(
  transactions: {
    id: string;
    date: string;
    payee: string;
    postings: { account: string; amount: number; quantity: number; commodity: string }[];
  }[],
  currency: string,
): JournalTransaction[] {
  return transactions.map((t) => {
    const date = t.date.slice(0, 10);
    const lines = [`${date.replace(/-/g, "/")} ${t.payee}`];
    for (const p of t.postings)
      lines.push(`    ${p.account}    ${+p.amount.toFixed(2)} ${currency}`);
    return {
      id: t.id,
      date,
      payee: t.payee,
      amounts: t.postings.map((p) => p.amount),
      text: lines.join("\n"),
    };
  });
}
