// Column definitions shared by the data table and the tree table: the raw
// value feeds sorting and the CSV download, the text is what the page shows.
import type { Cell } from "../csv";
import {
  formatDate,
  formatMoney,
  formatNumber,
  formatPercent,
  formatQuantity,
  tone,
} from "../format";

// "account": the text is an account name, drawn as a link to its page.
export type Kind =
  | "text"
  | "account"
  | "money"
  | "gain"
  | "number"
  | "quantity"
  | "percent"
  | "gainPercent"
  | "date";

export interface Column<T> {
  label: string;
  value: (row: T) => Cell;
  kind?: Kind;
  format?: (row: T) => string;
  // Left out of narrow screens' tables (still in the CSV).
  wide?: boolean;
  // Draws the value (0 to 100) as a bar behind the text.
  bar?: boolean;
  // The figure the table is there for: a phone's stacked row shows it on the
  // row's first line, beside the row's name.
  key?: boolean;
}

// The account a cell links to, for an account column holding a name.
export function cellAccount<T>(column: Column<T>, row: T): string | undefined {
  if (column.kind !== "account") return undefined;
  const value = column.value(row);
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function barWidth(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value)
    ? Math.max(0, Math.min(100, value))
    : 0;
}

const numeric = new Set<Kind>(["money", "gain", "number", "quantity", "percent", "gainPercent"]);

export function isNumeric(column: Column<unknown>): boolean {
  return numeric.has(column.kind ?? "text");
}

// Phones show whole rupees in tables, so that more columns fit.
const narrow = typeof window !== "undefined" && window.matchMedia("(max-width: 800px)").matches;
const digits = narrow ? 0 : 2;

export function cellText<T>(column: Column<T>, row: T): string {
  if (column.format) return column.format(row);
  const value = column.value(row);
  if (value === null || value === undefined) return "";
  if (value instanceof Date) return formatDate(value);
  if (typeof value !== "number") return String(value);
  switch (column.kind) {
    case "money":
      return formatMoney(value, { digits });
    case "gain":
      return formatMoney(value, { digits, sign: true });
    case "percent":
      return formatPercent(value);
    case "gainPercent":
      return formatPercent(value, { sign: true });
    case "quantity":
      return formatQuantity(value);
    default:
      return formatNumber(value);
  }
}

export function cellClass<T>(column: Column<T>, row: T): string {
  const classes: string[] = [];
  if (isNumeric(column as Column<unknown>)) classes.push("number");
  if (column.kind === "date") classes.push("date");
  if (column.kind === "gain" || column.kind === "gainPercent") {
    const value = column.value(row);
    if (typeof value === "number") classes.push(tone(value));
  }
  if (column.wide) classes.push("wide");
  if (column.key) classes.push("key");
  if (cellText(column, row) === "") classes.push("blank");
  return classes.join(" ");
}

export function compareCells(a: Cell, b: Cell): number {
  if (a instanceof Date && b instanceof Date) return a.getTime() - b.getTime();
  if (typeof a === "number" && typeof b === "number") return a - b;
  return String(a ?? "").localeCompare(String(b ?? ""));
}

// On a phone a table wider than its box becomes a stack of rows, one line
// per cell with the column's name beside the value, so that no figure needs
// a sideways scroll. It turns back into a table once the box is as wide as
// the table was; new rows are measured again.
export function stackWhenWide(box: HTMLElement) {
  let natural = 0;
  const phone = window.matchMedia("(max-width: 800px)");
  const measure = () => {
    const table = box.querySelector("table");
    // A box not laid out yet (far from the view) is measured once it is.
    if (!table || box.clientWidth === 0) return;
    if (!phone.matches) {
      box.classList.remove("stacked");
      return;
    }
    if (box.classList.contains("stacked")) {
      if (box.clientWidth < natural) return;
      box.classList.remove("stacked");
    }
    if (table.scrollWidth > box.clientWidth + 1) {
      natural = table.scrollWidth;
      box.classList.add("stacked");
    }
  };
  const remeasure = () => {
    if (box.clientWidth === 0) return;
    box.classList.remove("stacked");
    measure();
  };
  const resized = new ResizeObserver(measure);
  resized.observe(box);
  // A table in a part of the page that is not laid out until it is near the
  // view (content-visibility) is measured again when it comes into view.
  const seen = new IntersectionObserver((entries) => {
    if (entries.some((e) => e.isIntersecting)) remeasure();
  });
  seen.observe(box);
  const shown = (event: Event) => {
    const skipped = (event as Event & { skipped?: boolean }).skipped;
    if (!skipped && event.target instanceof Node && event.target.contains(box)) remeasure();
  };
  document.addEventListener("contentvisibilityautostatechange", shown, true);
  const changed = new MutationObserver(remeasure);
  changed.observe(box, { childList: true, subtree: true, characterData: true });
  phone.addEventListener("change", remeasure);
  measure();
  return {
    destroy() {
      phone.removeEventListener("change", remeasure);
      document.removeEventListener("contentvisibilityautostatechange", shown, true);
      resized.disconnect();
      seen.disconnect();
      changed.disconnect();
    },
  };
}
