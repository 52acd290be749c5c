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

// Which characters occur in each row's text, as 64 bits (two words) per
// row: a row whose bits lack one of a term's cannot match it, so most rows
// are passed over without a search, and a term of one letter (the first
// keystroke) is answered by the bits alone.
export interface CharMasks {
  lo: Uint32Array;
  hi: Uint32Array;
}

// Letters a–z and the digits 0–5 have a bit of their own; every other
// character shares one of the 32 high bits.
function charBit(code: number): number {
  if (code >= 97 && code <= 122) return code - 97;
  if (code >= 48 && code <= 53) return code - 48 + 26;
  return 32 + (code % 32);
}

export function maskOf(text: string): [number, number] {
  let lo = 0;
  let hi = 0;
  for (let i = 0; i < text.length; i++) {
    const bit = charBit(text.charCodeAt(i));
    if (bit < 32) lo |= 1 << bit;
    else hi |= 1 << (bit - 32);
  }
  return [lo >>> 0, hi >>> 0];
}

// Whether the row at a position holds every term.
export function rowMatcher(words: string[], haystacks: string[], masks?: CharMasks): (row: number) => boolean {
  if (!masks) return (row) => matches(haystacks[row], words);
  const [lo, hi] = maskOf(words.join(""));
  const exact = words.every((w) => w.length === 1 && charBit(w.charCodeAt(0)) < 32);
  const { lo: rowLo, hi: rowHi } = masks;
  return (row) =>
    (rowLo[row] & lo) >>> 0 === lo && (rowHi[row] & hi) >>> 0 === hi && (exact || matches(haystacks[row], words));
}

export function filterOrder(order: Uint32Array, haystacks: string[], query: string, masks?: CharMasks): Uint32Array {
  const words = terms(query);
  if (words.length === 0) return order;
  const match = rowMatcher(words, haystacks, masks);
  const out = new Uint32Array(order.length);
  let n = 0;
  for (let i = 0; i < order.length; i++) {
    const row = order[i];
    if (match(row)) out[n++] = row;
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
  private readonly charMasks: CharMasks;

  constructor(
    private readonly count: number,
    private readonly make: (i: number) => string,
  ) {
    this.charMasks = { lo: new Uint32Array(count), hi: new Uint32Array(count) };
  }

  private add(end: number) {
    for (let i = this.texts.length; i < end; i++) {
      const text = this.make(i);
      this.texts.push(text);
      [this.charMasks.lo[i], this.charMasks.hi[i]] = maskOf(text);
    }
  }

  start() {
    if (this.scheduled || this.texts.length >= this.count) return;
    this.scheduled = true;
    const slice = (deadline?: IdleDeadline) => {
      do this.add(Math.min(this.count, this.texts.length + 2000));
      while (this.texts.length < this.count && deadline && deadline.timeRemaining() > 2);
      if (this.texts.length < this.count) idle(slice);
    };
    idle(slice);
  }

  all(): string[] {
    this.add(this.count);
    return this.texts;
  }

  masks(): CharMasks {
    this.add(this.count);
    return this.charMasks;
  }

  matcher(words: string[]): (row: number) => boolean {
    return rowMatcher(words, this.all(), this.masks());
  }
}

// Filtering as the user types: a query that extends the last one can only
// keep rows the last one kept, so only those are searched again.
export class Narrowing {
  private last: { order: Uint32Array; query: string; result: Uint32Array } | null = null;

  run(order: Uint32Array, texts: () => string[], query: string, masks?: () => CharMasks): Uint32Array {
    if (terms(query).length === 0) {
      this.last = null;
      return order;
    }
    const last = this.last;
    const base =
      last && last.order === order && query.startsWith(last.query) && terms(last.query).length > 0
        ? last.result
        : order;
    const result = filterOrder(base, texts(), query, masks?.());
    this.last = { order, query, result };
    return result;
  }
}
