// The template functions of the import templates, registered on a private
// Handlebars environment. A row's cells are the template's context; the rows
// above it and the prediction model reach the helpers as private data.
import Handlebars from "handlebars";
import { formatDate, isDate } from "./dates";
import { commodityText } from "./check";
import type { Row } from "./sheet";

export interface RowData {
  rows: Row[];
  index: number;
  // What the row's conditions found, in the order they were tested: the
  // last one that failed is why a row was not written.
  facts: Fact[];
  // The account prefixes of the row's predictAccount calls, by placeholder.
  predictions: string[];
  // Why each if block of the row took its else branch.
  refusals: string[];
}

interface Fact {
  held: boolean;
  // What was found, in both readings (the one that holds is shown).
  yes: string;
  no: string;
}

type Options = Handlebars.HelperOptions & { data: RowData & { root: unknown } };

function text(value: unknown): string {
  if (value === undefined || value === null) return "";
  return String(value);
}

// Handlebars passes its options object last; the positional arguments come before it.
function positional(args: unknown[]): unknown[] {
  return args.slice(0, -1);
}

export function isBlank(value: unknown): boolean {
  return text(value).trim() === "";
}

// The number in a cell as journal text: digits kept as written (no float
// round trip), grouping commas and blanks dropped. A blank cell gives the
// default, and a cell that is no number is kept so that validation shows it.
export function amount(value: unknown, fallback?: string): string {
  // The rupee written beside the number ("₹ 1,250.00", "Rs. 80", "450 INR") is the template's to write.
  const bare = text(value).replace(/^\s*(₹|Rs\.?|INR)\s*|\s*(₹|INR)\s*$/giu, "");
  const cleaned = bare.replace(/[,\s\u00a0]/g, "");
  if (cleaned === "") return fallback ?? "";
  return cleaned;
}

export function negate(value: unknown, fallback?: string): string {
  const a = amount(value, fallback);
  if (a === "") return a;
  if (a.startsWith("-")) return a.slice(1);
  if (a.startsWith("+")) return "-" + a.slice(1);
  return /^0*\.?0*$/.test(a) ? a : "-" + a;
}

export function acronym(value: unknown): string {
  return (text(value).match(/[\p{L}\p{N}]+/gu) ?? []).map((word) => word[0].toUpperCase()).join("");
}

export function regexpTest(value: unknown, pattern: unknown): boolean {
  return new RegExp(text(pattern)).test(text(value));
}

// The nearest cell above the row in the column that matches the expression
// (or is not blank, without one); "" when there is none. With `match` the
// expression is tried on that column and the cell of `column` in the same row
// is answered: 26AS names a deductor beside its TAN.
export function findAbove(
  rows: Row[],
  index: number,
  column: string,
  pattern?: string,
  match?: string,
): string {
  const re = pattern === undefined ? null : new RegExp(pattern);
  const tested = match ?? column;
  for (let i = index - 1; i >= 0; i--) {
    const cell = text(rows[i]?.[tested]);
    if (re ? re.test(cell) : cell.trim() !== "") return text(rows[i]?.[column]);
  }
  return "";
}

// The placeholder a predictAccount call leaves in the row's text; the account
// is chosen once the row's transaction is read (its payee and amount).
export const predictionMark = (n: number) => `\u0001predict${n}\u0001`;
// eslint-disable-next-line no-control-regex -- the mark is made of a control character no journal text holds
export const predictionMarks = /\u0001predict(\d+)\u0001/g;

const shown = (value: unknown) => JSON.stringify(text(value));

// The template functions; the block helpers of Handlebars itself are known too.
export const functionNames = [
  "isDate",
  "date",
  "isBlank",
  "eq",
  "and",
  "not",
  "trim",
  "amount",
  "negate",
  "acronym",
  "commodity",
  "regexpTest",
  "findAbove",
  "predictAccount",
];
export const blockHelpers = ["if", "unless", "each", "with", "lookup", "log"];

export function createEnvironment(): typeof Handlebars {
  const hb = Handlebars.create();
  const ifHelper = hb.helpers.if;
  // A condition's finding, kept for the row's reason and answered as its value.
  const fact = (options: Options, held: boolean, yes: string, no: string) => {
    options.data?.facts?.push({ held, yes, no });
    return held;
  };
  hb.registerHelper({
    isDate: (value: unknown, format: unknown, options: Options) =>
      fact(
        options,
        isDate(value, text(format)),
        `${shown(value)} is a date in ${text(format)}`,
        `${shown(value)} is not a date in ${text(format)}`,
      ),
    date: (value: unknown, format: unknown) => formatDate(value, text(format)),
    isBlank: (value: unknown, options: Options) =>
      fact(options, isBlank(value), `${shown(value)} is blank`, `${shown(value)} is not blank`),
    eq: (a: unknown, b: unknown, options: Options) =>
      fact(
        options,
        text(a) === text(b),
        `${shown(a)} is ${shown(b)}`,
        `${shown(a)} is not ${shown(b)}`,
      ),
    and: (...args: unknown[]) => {
      const options = args[args.length - 1] as Options;
      const values = positional(args);
      const facts = options.data?.facts ?? [];
      const own: Fact[] = facts.splice(Math.max(0, facts.length - values.length));
      const failed = values.findIndex((v) => !v);
      const found = failed < 0 ? null : (own[failed - (values.length - own.length)] ?? null);
      return fact(
        options,
        failed < 0,
        own.map((f) => f.yes).join(" and "),
        found ? found.no : `argument ${failed + 1} of and is empty`,
      );
    },
    not: (value: unknown, options: Options) => {
      const last = options.data?.facts?.pop();
      if (last) return fact(options, !last.held, last.no, last.yes);
      return fact(options, !value, "the value is empty", `${shown(value)} is not empty`);
    },
    trim: (value: unknown) => text(value).trim(),
    amount: (value: unknown, options: Options) => amount(value, options.hash.default),
    negate: (value: unknown, options: Options) => negate(value, options.hash.default),
    acronym: (value: unknown) => acronym(value),
    commodity: (value: unknown) => commodityText(text(value)),
    regexpTest: (value: unknown, pattern: unknown, options: Options) =>
      fact(
        options,
        regexpTest(value, pattern),
        `${shown(value)} matches ${text(pattern)}`,
        `${shown(value)} does not match ${text(pattern)}`,
      ),
    findAbove: (column: unknown, options: Options) =>
      findAbove(
        options.data.rows,
        options.data.index,
        text(column),
        options.hash.regexp,
        options.hash.match === undefined ? undefined : text(options.hash.match),
      ),
    predictAccount: (options: Options) => {
      const list = options.data?.predictions;
      if (!list) return "";
      list.push(text(options.hash.prefix));
      return predictionMark(list.length - 1);
    },
    if: function (this: unknown, condition: unknown, options: Options) {
      const held = typeof condition === "function" ? condition.call(this) : condition;
      if (!held || (Array.isArray(held) && held.length === 0)) {
        const facts = options.data?.facts ?? [];
        const last = facts[facts.length - 1];
        options.data?.refusals?.push(last && !last.held ? last.no : "the condition is empty");
      }
      return ifHelper.call(this, condition, options);
    },
  });
  return hb;
}
