// The template functions of the import templates, registered on a private
// Handlebars environment. A row's cells are the template's context; the rows
// above it and the prediction model reach the helpers as private data.
import Handlebars from "handlebars";
import { formatDate, isDate } from "./dates";
import { predictAccount, type Model } from "./predict";
import type { Row } from "./sheet";

export interface RowData {
  rows: Row[];
  index: number;
  model: Model | null;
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
  const cleaned = text(value).replace(/[,\s\u00a0]/g, "");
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
  return (text(value).match(/[\p{L}\p{N}]+/gu) ?? [])
    .map((word) => word[0].toUpperCase())
    .join("");
}

export function regexpTest(value: unknown, pattern: unknown): boolean {
  return new RegExp(text(pattern)).test(text(value));
}

// The nearest cell above the row in the column that matches the expression
// (or is not blank, without one); "" when there is none.
export function findAbove(rows: Row[], index: number, column: string, pattern?: string): string {
  const re = pattern === undefined ? null : new RegExp(pattern);
  for (let i = index - 1; i >= 0; i--) {
    const cell = text(rows[i]?.[column]);
    if (re ? re.test(cell) : cell.trim() !== "") return cell;
  }
  return "";
}

export function rowText(row: Row): string {
  return Object.values(row)
    .filter((cell) => cell.trim() !== "")
    .join(" ");
}

export function createEnvironment(): typeof Handlebars {
  const hb = Handlebars.create();
  hb.registerHelper({
    isDate: (value: unknown, format: unknown) => isDate(value, text(format)),
    date: (value: unknown, format: unknown) => formatDate(value, text(format)),
    isBlank: (value: unknown) => isBlank(value),
    eq: (a: unknown, b: unknown) => text(a) === text(b),
    and: (...args: unknown[]) => positional(args).every(Boolean),
    not: (value: unknown) => !value,
    trim: (value: unknown) => text(value).trim(),
    amount: (value: unknown, options: Options) => amount(value, options.hash.default),
    negate: (value: unknown, options: Options) => negate(value, options.hash.default),
    acronym: (value: unknown) => acronym(value),
    regexpTest: (value: unknown, pattern: unknown) => regexpTest(value, pattern),
    findAbove: (column: unknown, options: Options) =>
      findAbove(options.data.rows, options.data.index, text(column), options.hash.regexp),
    predictAccount: (options: Options) => {
      const { rows, index, model } = options.data;
      return predictAccount(rowText(rows[index]), model, text(options.hash.prefix));
    },
  });
  return hb;
}
