// A transaction as a template wrote it, read back the way ledger and hledger
// read it, so that text either program would refuse is caught on its row
// before it is offered: the header line, postings of an account and an
// amount, commodities either program reads, and the balance.

export interface Posting {
  line: number; // line of the transaction, from 0 (the header)
  account: string;
  // The amount as written after the account ("" when the posting balances).
  amount: string;
  quantity: number | null;
  commodity: string;
  // The quantity's value in the price's commodity, when it has a price.
  cost: { value: number; commodity: string } | null;
}

export interface Transaction {
  date: string; // YYYY/MM/DD
  payee: string;
  lines: string[];
  postings: Posting[];
}

type Checked = { tx: Transaction; error: null } | { tx: null; error: string };

// A commodity written bare: no digit, blank, quote or sign either program
// takes for part of an amount or of the syntax around it.
const bareCommodity = /^[^\s\d\-+.,;:?!*/\\^&|=<>{}[\]()@"'`~%#$]+$/u;
// Except the currency signs, which both read bare.
const signs = /^[$€£¥₹]$/u;
const number = /^[-+]?(\d+(\.\d*)?|\.\d+)$/;

function isBareCommodity(name: string): boolean {
  return signs.test(name) || bareCommodity.test(name);
}

// The commodity as journal text: quoted unless both programs read it bare.
export function commodityText(name: string): string {
  const trimmed = name.trim();
  if (trimmed === "" || isBareCommodity(trimmed)) return trimmed;
  return `"${trimmed.replace(/"/g, "")}"`;
}

function decimals(text: string): number {
  const dot = text.indexOf(".");
  return dot < 0 ? 0 : text.length - dot - 1;
}

interface Amount {
  quantity: number;
  commodity: string;
  places: number;
}

// "12.5 INR", "INR 12.5", "-3 \"UN5IG\"", "12.5": a number and at most one commodity.
function readAmount(text: string): Amount | string {
  const t = text.trim();
  let m = /^([-+]?[\d.]+)\s*(?:("[^"]*")|(\S+))?$/u.exec(t);
  let num: string;
  let commodity: string;
  if (m) {
    num = m[1];
    commodity = m[2] ?? m[3] ?? "";
  } else if ((m = /^(?:("[^"]*")|([^\d\s"+.-]+))\s*([-+]?[\d.]+)$/u.exec(t))) {
    num = m[3];
    commodity = m[1] ?? m[2];
  } else {
    return `the amount "${t}" is not a number with a commodity`;
  }
  if (!number.test(num)) return `the amount "${t}" is not a number`;
  if (commodity.startsWith('"')) {
    if (commodity.length < 3) return `the amount "${t}" has an empty commodity`;
  } else if (commodity !== "" && !isBareCommodity(commodity)) {
    return `the commodity "${commodity}" must be quoted (ledger and hledger do not read it bare)`;
  }
  return {
    quantity: Number(num),
    commodity: commodity.replace(/^"|"$/g, ""),
    places: decimals(num),
  };
}

const dateLine = /^(\d{4})[/-](\d{2})[/-](\d{2})(?:\s+(.*))?$/u;

function validDay(y: number, m: number, d: number): boolean {
  const day = new Date(Date.UTC(y, m - 1, d));
  return day.getUTCFullYear() === y && day.getUTCMonth() === m - 1 && day.getUTCDate() === d;
}

export function checkTransaction(text: string): Checked {
  const lines = text.replace(/\s+$/, "").split("\n");
  const fail = (error: string): Checked => ({ tx: null, error });
  const head = dateLine.exec(lines[0] ?? "");
  if (!head)
    return fail(`the first line "${lines[0] ?? ""}" does not start with a date YYYY/MM/DD`);
  const [y, mo, d] = [Number(head[1]), Number(head[2]), Number(head[3])];
  if (!validDay(y, mo, d)) return fail(`${head[1]}/${head[2]}/${head[3]} is no calendar day`);
  const payee = (head[4] ?? "").replace(/\s+;.*$/, "").trim();
  const postings: Posting[] = [];
  for (let i = 1; i < lines.length; i++) {
    const line = lines[i];
    if (line.trim() === "") return fail(`line ${i + 1} is blank: a cell holds a line break`);
    if (!/^[ \t]/.test(line)) {
      return fail(
        `line ${i + 1} ("${line.trim()}") does not start with a blank: a cell holds a line break`,
      );
    }
    const body = line.trim();
    if (body.startsWith(";")) continue;
    const withoutNote = body.replace(/(^|\s);.*$/, "").trimEnd();
    const [account, ...rest] = withoutNote.split(/\t| {2,}/);
    const amount = rest.join("  ").trim();
    if (account === "" || account.startsWith(";"))
      return fail(`line ${i + 1} holds a posting without an account`);
    // eslint-disable-next-line no-control-regex -- \u0001 is the prediction mark; every other control character is refused
    if (/[\u0000\u0002-\u001f]/.test(account))
      return fail(`the account on line ${i + 1} holds a control character`);
    const posting: Posting = {
      line: i,
      account,
      amount,
      quantity: null,
      commodity: "",
      cost: null,
    };
    if (amount !== "") {
      const [own, price, ...more] = amount.split(/\s+@@?\s+/);
      if (more.length > 0) return fail(`the amount on line ${i + 1} has more than one price`);
      const read = readAmount(own);
      if (typeof read === "string") return fail(`line ${i + 1}: ${read}`);
      posting.quantity = read.quantity;
      posting.commodity = read.commodity;
      if (price !== undefined) {
        const p = readAmount(price);
        if (typeof p === "string") return fail(`line ${i + 1}: the price: ${p}`);
        const total = /@@/.test(amount);
        posting.cost = {
          value: total
            ? Math.sign(read.quantity) * Math.abs(p.quantity)
            : read.quantity * p.quantity,
          commodity: p.commodity,
        };
      }
    }
    postings.push(posting);
  }
  if (postings.length < 2) return fail("a transaction needs at least two postings");
  const open = postings.filter((p) => p.quantity === null);
  if (open.length > 1) return fail("more than one posting has no amount");
  if (open.length === 0) {
    const sums = new Map<string, { sum: number; places: number }>();
    for (const p of postings) {
      const value = p.cost ?? { value: p.quantity!, commodity: p.commodity };
      const s = sums.get(value.commodity) ?? { sum: 0, places: 0 };
      s.sum += value.value;
      s.places = Math.max(s.places, decimals(p.amount.split(/\s+@/)[0].replace(/[^\d.]/g, "")));
      sums.set(value.commodity, s);
    }
    // Costs in several commodities are converted by the programs; only one is checked here.
    if (sums.size === 1) {
      for (const [commodity, { sum, places }] of sums) {
        if (Math.abs(sum) >= 0.5 * 10 ** -Math.max(places, 2)) {
          return fail(
            `the postings do not balance: they leave ${+sum.toFixed(6)} ${commodity}`.trimEnd(),
          );
        }
      }
    }
  }
  return { tx: { date: `${head[1]}/${head[2]}/${head[3]}`, payee, lines, postings }, error: null };
}

// What a posting moves in the commodity it is valued in: its cost when it has
// a price, else its quantity; a balancing posting takes the negation of the
// others when they are in one commodity.
export function postingValue(
  tx: Transaction,
  index: number,
): { value: number; commodity: string } | null {
  const p = tx.postings[index];
  if (p.quantity !== null) return p.cost ?? { value: p.quantity, commodity: p.commodity };
  let sum = 0;
  let commodity: string | null = null;
  for (const other of tx.postings) {
    if (other === p) continue;
    const v = other.cost ?? { value: other.quantity ?? 0, commodity: other.commodity };
    if (commodity !== null && v.commodity !== commodity) return null;
    commodity = v.commodity;
    sum += v.value;
  }
  return commodity === null ? null : { value: -sum, commodity };
}

// The transaction's text with one posting's account replaced, the rest of
// the line as written.
export function withAccount(tx: Transaction, index: number, account: string): string {
  const p = tx.postings[index];
  const lines = tx.lines.slice();
  const line = lines[p.line];
  const at = line.indexOf(p.account);
  lines[p.line] = line.slice(0, at) + account + line.slice(at + p.account.length);
  return lines.join("\n");
}
