// The add form's entry as journal text: its postings, whether they balance,
// and the text written in the style of the journal it goes into (date
// format, indentation, where amounts line up, commodity before or after the
// number, decimals), read from that journal's own transactions.

export interface PostingDraft {
  account: string;
  // As typed: a number ("1,500.50", "-20"), or empty to balance the entry.
  amount: string;
  commodity: string;
  // Unit price in `priceCommodity`, for a posting of another commodity (units bought at a price).
  price: string;
}

export interface Draft {
  // yyyy-mm-dd, as a date input gives it.
  date: string;
  payee: string;
  postings: PostingDraft[];
}

interface Style {
  // The separator of year, month and day: 2024/03/05, 2024-03-05 or 2024.03.05.
  dateSeparator: "/" | "-" | ".";
  indent: string;
  // Where amounts line up: their last character ("end") or first ("start")
  // at this column (counted from 0), or "none" for two blanks after the account.
  align: "end" | "start" | "none";
  column: number;
  // "100 INR" (suffix) or "INR 100" / "₹100" (prefix, with or without a blank).
  commodityFirst: boolean;
  commoditySpace: boolean;
  // Decimals written for amounts of the usual commodity.
  decimals: number;
  // The commodity most amounts are in.
  commodity: string;
}

export const defaultStyle: Style = {
  dateSeparator: "/",
  indent: "    ",
  align: "none",
  column: 0,
  commodityFirst: false,
  commoditySpace: true,
  decimals: 2,
  commodity: "INR",
};

const header = /^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:=\S+)?\s/;
// A posting with an amount: indentation, account, two blanks or a tab, the amount.
const postingLine = /^([ \t]+)([^\s;](?:[^\t;]*?[^\s;])??)(?: {2,}|\t)\s*([^;]*?)\s*(?:;.*)?$/;
const number = /-?\d[\d,]*(?:\.\d+)?|-?\.\d+/;

function mode<T>(values: T[], fallback: T): T {
  const counts = new Map<T, number>();
  let best = fallback;
  let most = 0;
  for (const v of values) {
    const n = (counts.get(v) ?? 0) + 1;
    counts.set(v, n);
    if (n > most) {
      most = n;
      best = v;
    }
  }
  return best;
}

// The style of a journal's text; what the text does not show keeps the default.
export function detectStyle(text: string, fallbackCommodity = defaultStyle.commodity): Style {
  const separators: Style["dateSeparator"][] = [];
  const indents: string[] = [];
  const ends: number[] = [];
  const starts: number[] = [];
  const firsts: boolean[] = [];
  const spaces: boolean[] = [];
  const commodities: string[] = [];
  const decimals = new Map<string, number[]>();
  let inTransaction = false;
  // Amounts written without a commodity.
  let bare = 0;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.replace(/\s+$/, "");
    const head = header.exec(line);
    if (head) {
      separators.push(head[2] as Style["dateSeparator"]);
      inTransaction = true;
      continue;
    }
    if (line === "" || !/^[ \t]/.test(line)) {
      inTransaction = line !== "" && inTransaction && /^[ \t]/.test(line);
      continue;
    }
    if (!inTransaction || /^[ \t]+;/.test(line)) continue;
    indents.push(/^[ \t]+/.exec(line)![0]);
    const m = postingLine.exec(line);
    if (!m || m[3] === "") continue;
    // The amount up to a price or an assertion.
    const amount = m[3].split(/\s*[@=]/)[0];
    const n = number.exec(amount);
    if (!n) continue;
    const start = line.indexOf(m[3], m[1].length + m[2].length);
    starts.push(start);
    ends.push(start + m[3].length);
    const before = amount.slice(0, n.index).trim().replace(/-$/, "");
    const after = amount.slice(n.index + n[0].length).trim();
    const commodity = before || after;
    if (!commodity) {
      bare++;
      decimals.set("", [
        ...(decimals.get("") ?? []),
        n[0].includes(".") ? n[0].split(".")[1].length : 0,
      ]);
      continue;
    }
    commodities.push(commodity);
    firsts.push(before !== "");
    if (before) spaces.push(/\s$/.test(amount.slice(0, n.index)));
    const digits = n[0].includes(".") ? n[0].split(".")[1].length : 0;
    decimals.set(commodity, [...(decimals.get(commodity) ?? []), digits]);
  }
  // A journal of bare numbers gets bare numbers.
  const commodity = bare > commodities.length ? "" : mode(commodities, fallbackCommodity);
  const end = mode(ends, -1);
  const start = mode(starts, -1);
  const endShare = ends.filter((e) => e === end).length;
  const startShare = starts.filter((s) => s === start).length;
  // Amounts line up when most of them share a column.
  const lined = Math.max(endShare, startShare) >= Math.max(2, ends.length / 2);
  return {
    dateSeparator: mode(separators, defaultStyle.dateSeparator),
    indent: mode(indents, defaultStyle.indent),
    align: !lined ? "none" : endShare >= startShare ? "end" : "start",
    column: !lined ? 0 : endShare >= startShare ? end : start,
    commodityFirst: mode(firsts, false),
    commoditySpace: mode(spaces, true),
    decimals: mode(decimals.get(commodity) ?? [], defaultStyle.decimals),
    commodity,
  };
}

// The number an amount field holds, or null (empty or not a number).
function parseAmount(text: string): number | null {
  const t = text.trim().replace(/,/g, "");
  if (!/^[-+]?(?:\d+(?:\.\d*)?|\.\d+)$/.test(t)) return null;
  return Number(t);
}

// A number as the journal writes it: at least the journal's decimals, more when typed.
function numberText(value: number, typed: string, decimals: number): string {
  const typedDecimals = /\.(\d*)$/.exec(typed.trim())?.[1].length ?? 0;
  const places = Math.max(decimals, typedDecimals);
  return value.toFixed(places);
}

function amountText(value: string, commodity: string, style: Style): string {
  if (!commodity) return value;
  if (!style.commodityFirst) return `${value} ${commodity}`;
  const minus = value.startsWith("-") ? "-" : "";
  const digits = minus ? value.slice(1) : value;
  // A commodity of letters needs a blank before the number, whatever the journal's symbols do.
  const blank = style.commoditySpace || /[A-Za-z]$/.test(commodity) ? " " : "";
  return `${minus}${commodity}${blank}${digits}`;
}

// A commodity name that needs quotes in a journal (digits, blanks, signs).
function commodityName(name: string): string {
  const t = name.trim();
  return /^[^\s\d\-+.,;@=*/()"{}[\]<>!]+$/u.test(t) || t === "" ? t : `"${t.replace(/"/g, "")}"`;
}

export interface Balance {
  // What the postings with amounts add up to, per commodity (a priced posting counts in the price's commodity).
  sums: Record<string, number>;
  // Postings left without an amount.
  empty: number;
  // Amounts that are not numbers, by posting (from 1).
  unreadable: number[];
  balanced: boolean;
  message: string;
}

const rounded = (value: number) => Math.round(value * 1e6) / 1e6;

export function balanceOf(draft: Draft, style: Style): Balance {
  const sums: Record<string, number> = {};
  let empty = 0;
  const unreadable: number[] = [];
  draft.postings.forEach((p, i) => {
    if (!p.account.trim() && !p.amount.trim()) return;
    if (!p.amount.trim()) {
      empty++;
      return;
    }
    const value = parseAmount(p.amount);
    if (value === null) {
      unreadable.push(i + 1);
      return;
    }
    const commodity = p.commodity.trim() || style.commodity;
    const price = parseAmount(p.price);
    const [key, amount] =
      price !== null && commodity !== style.commodity
        ? [style.commodity, value * price]
        : [commodity, value];
    sums[key] = rounded((sums[key] ?? 0) + amount);
  });
  const open = Object.entries(sums).filter(([, v]) => Math.abs(v) >= 0.005);
  const list = (entries: [string, number][], sign = 1) =>
    entries
      .map(([c, v]) => amountText((sign * v).toFixed(Math.max(style.decimals, 2)), c, style))
      .join(", ");
  let balanced = false;
  let message: string;
  if (unreadable.length)
    message = `The amount of posting ${unreadable.join(", ")} is not a number.`;
  else if (empty > 1) message = "Only one posting may be left without an amount.";
  else if (empty === 1) {
    balanced = true;
    message = open.length
      ? `The posting without an amount takes ${list(open, -1)}.`
      : "Balanced: the posting without an amount takes nothing.";
  } else if (open.length === 0) {
    balanced = true;
    message = "Balanced.";
  } else if (open.length === 2 && Math.sign(open[0][1]) !== Math.sign(open[1][1])) {
    // The accounting programs price one commodity in the other.
    balanced = true;
    message = `Balanced at ${list([open[0]])} for ${list([open[1]], -1)}.`;
  } else message = `Off by ${list(open)}: change an amount, or leave one empty to balance.`;
  return { sums, empty, unreadable, balanced, message };
}

function formatDay(day: string, style: Style): string {
  return day.replace(/-/g, style.dateSeparator);
}

// What must be fixed before the entry can be saved (the accounting program checks the rest).
export function problems(draft: Draft): string[] {
  const out: string[] = [];
  if (!/^\d{4}-\d{2}-\d{2}$/.test(draft.date)) out.push("The date is missing.");
  if (!draft.payee.trim()) out.push("The payee is missing.");
  if (/[\r\n]/.test(draft.payee)) out.push("The payee cannot hold a line break.");
  const used = draft.postings.filter((p) => p.account.trim() || p.amount.trim());
  if (used.length < 2) out.push("An entry needs two postings or more.");
  used.forEach((p, i) => {
    if (!p.account.trim()) out.push(`Posting ${i + 1} has an amount but no account.`);
    if (/ {2}|\t|[;\r\n]/.test(p.account.trim()))
      out.push(`The account of posting ${i + 1} cannot hold two blanks, a tab or a ";".`);
  });
  return out;
}

// The entry as journal text, ending in a newline.
export function entryText(draft: Draft, style: Style): string {
  const lines = [`${formatDay(draft.date, style)} ${draft.payee.trim()}`];
  for (const p of draft.postings) {
    const account = p.account.trim();
    if (!account) continue;
    const lead = style.indent + account;
    const value = parseAmount(p.amount);
    if (value === null) {
      lines.push(lead);
      continue;
    }
    const commodity = commodityName(p.commodity.trim() || style.commodity);
    let amount = amountText(
      numberText(value, p.amount, commodity === style.commodity ? style.decimals : 0),
      commodity,
      style,
    );
    const price = parseAmount(p.price);
    if (price !== null && commodity !== style.commodity)
      amount += ` @ ${amountText(numberText(price, p.price, 0), style.commodity, style)}`;
    let gap = 2;
    if (style.align === "end") gap = Math.max(2, style.column - lead.length - amount.length);
    else if (style.align === "start") gap = Math.max(2, style.column - lead.length);
    lines.push(lead + " ".repeat(gap) + amount);
  }
  return `${lines.join("\n")}\n`;
}

// The journal's main file among the editor's files: one that no other file
// includes; of several, the one with the most transactions.
export function mainFile(files: { name: string; content: string }[]): string | null {
  const included = new Set<string>();
  for (const f of files) {
    for (const m of f.content.matchAll(/^\s*!?include\s+(?:"([^"]+)"|(\S+))/gm)) {
      const target = (m[1] ?? m[2]).split("/").pop()!;
      if (target !== f.name) included.add(target);
    }
  }
  const count = (text: string) => (text.match(/^\d{4}[-/.]\d{1,2}[-/.]\d{1,2}/gm) ?? []).length;
  const candidates = files.filter((f) => !included.has(f.name));
  const list = candidates.length ? candidates : files;
  let best: { name: string; n: number } | null = null;
  for (const f of list) {
    const n = count(f.content);
    if (!best || n > best.n) best = { name: f.name, n };
  }
  return best?.name ?? null;
}
