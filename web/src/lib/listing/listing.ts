// Filtering and sorting of the listing pages, built for 130,000 rows: the
// text a filter searches is lower-cased once per row, sorting works on keys
// computed once per sort, and a keystroke only filters the sorted order.

export type Key = string | number;

export interface Sort {
  column: string;
  descending: boolean;
}

export function terms(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter(Boolean);
}

// Every term must occur in the row's text (payee, account, commodity, ...).
export function matches(haystack: string, words: string[]): boolean {
  for (const w of words) if (!haystack.includes(w)) return false;
  return true;
}

export function haystack(...parts: string[]): string {
  return parts.join("\n").toLowerCase();
}

export interface Indexed<T> {
  rows: T[];
  haystacks: string[];
}

export function indexRows<T>(rows: T[], text: (row: T) => string): Indexed<T> {
  return { rows, haystacks: rows.map(text) };
}

// Positions of the rows in order, sorted by a key (stable: equal keys keep
// the server's order, which is meaningful: newest first).
export function sortedOrder<T>(rows: T[], key: ((row: T) => Key) | null, descending: boolean): Uint32Array {
  const order = new Uint32Array(rows.length);
  for (let i = 0; i < order.length; i++) order[i] = i;
  if (!key) return order;
  const keys = rows.map(key);
  const sign = descending ? -1 : 1;
  const numeric = keys.length > 0 && typeof keys[0] === "number";
  const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });
  return order.sort((a, b) => {
    const x = keys[a];
    const y = keys[b];
    const c = numeric ? (x as number) - (y as number) : collator.compare(x as string, y as string);
    return c === 0 ? a - b : sign * c;
  });
}

export function filterOrder(order: Uint32Array, haystacks: string[], query: string): Uint32Array {
  const words = terms(query);
  if (words.length === 0) return order;
  const out = new Uint32Array(order.length);
  let n = 0;
  for (let i = 0; i < order.length; i++) {
    const row = order[i];
    if (matches(haystacks[row], words)) out[n++] = row;
  }
  return out.subarray(0, n);
}

export function nextSort(current: Sort | null, column: string, firstDescending = false): Sort {
  if (current && current.column === column) return { column, descending: !current.descending };
  return { column, descending: firstDescending };
}

const idle: (f: (deadline?: IdleDeadline) => void) => void =
  typeof requestIdleCallback === "function" ? (f) => requestIdleCallback(f) : (f) => setTimeout(f, 20);

// The rows' filter texts, made in idle time after the page is drawn, a slice
// at a time so that scrolling stays smooth; `all()` finishes them at once
// when a filter needs them sooner.
export class LazyTexts {
  private texts: string[] = [];
  private scheduled = false;

  constructor(
    private readonly count: number,
    private readonly make: (i: number) => string,
  ) {}

  start() {
    if (this.scheduled || this.texts.length >= this.count) return;
    this.scheduled = true;
    const slice = (deadline?: IdleDeadline) => {
      do {
        const end = Math.min(this.count, this.texts.length + 2000);
        for (let i = this.texts.length; i < end; i++) this.texts.push(this.make(i));
      } while (this.texts.length < this.count && deadline && deadline.timeRemaining() > 2);
      if (this.texts.length < this.count) idle(slice);
    };
    idle(slice);
  }

  all(): string[] {
    for (let i = this.texts.length; i < this.count; i++) this.texts.push(this.make(i));
    return this.texts;
  }
}

// Filtering as the user types: a query that extends the last one can only
// keep rows the last one kept, so only those are searched again.
export class Narrowing {
  private last: { order: Uint32Array; query: string; result: Uint32Array } | null = null;

  run(order: Uint32Array, texts: () => string[], query: string): Uint32Array {
    if (terms(query).length === 0) {
      this.last = null;
      return order;
    }
    const last = this.last;
    const base =
      last && last.order === order && query.startsWith(last.query) && terms(last.query).length > 0
        ? last.result
        : order;
    const result = filterOrder(base, texts(), query);
    this.last = { order, query, result };
    return result;
  }
}
