// Amounts and dates as the pages show them: Indian digit grouping
// (1,23,45,678.90), the sign of the default currency, lakh and crore on
// chart axes, and days written "05 Apr 2023". Posting dates are calendar
// days at midnight UTC, so days are read in UTC.

const grouped = new Map<number, Intl.NumberFormat>();

function grouping(digits: number): Intl.NumberFormat {
  let format = grouped.get(digits);
  if (!format) {
    format = new Intl.NumberFormat("en-IN", {
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
    grouped.set(digits, format);
  }
  return format;
}

const quantity = new Intl.NumberFormat("en-IN", { maximumFractionDigits: 4 });

const signs: Record<string, string> = { INR: "₹", USD: "$", EUR: "€", GBP: "£", JPY: "¥" };
let currency = "INR";

export function setCurrency(code: string) {
  currency = code;
}

export function defaultCurrency(): string {
  return currency;
}

function currencySign(): string {
  return signs[currency] ?? `${currency} `;
}

// Rounding can turn a tiny negative into "-0.00"; zero has no sign.
function roundsToZero(value: number, digits: number): boolean {
  return Math.abs(value) < 0.5 * 10 ** -digits;
}

export function formatNumber(value: number, digits = 2): string {
  if (!Number.isFinite(value)) return "—";
  if (roundsToZero(value, digits)) value = 0;
  return grouping(digits).format(value);
}

export interface MoneyOptions {
  digits?: number;
  // Writes "+" before gains, so that the sign never rests on colour alone.
  sign?: boolean;
}

export function formatMoney(
  value: number,
  { digits = 2, sign = false }: MoneyOptions = {},
): string {
  if (!Number.isFinite(value)) return "—";
  if (roundsToZero(value, digits)) value = 0;
  const text = currencySign() + grouping(digits).format(Math.abs(value));
  if (value < 0) return `-${text}`;
  return sign && value > 0 ? `+${text}` : text;
}

// Chart axes and compact figures: ₹950, ₹45.2 K, ₹12.3 L, ₹1.2 Cr.
export function formatAbbreviated(value: number): string {
  if (!Number.isFinite(value)) return "—";
  const magnitude = Math.abs(value);
  const minus = value < 0 ? "-" : "";
  const short = (n: number, unit: string) => {
    const digits = n >= 100 ? 0 : 1;
    return `${minus}${currencySign()}${grouping(digits).format(n).replace(/\.0$/, "")} ${unit}`;
  };
  if (magnitude >= 1e7) return short(magnitude / 1e7, "Cr");
  if (magnitude >= 1e5) return short(magnitude / 1e5, "L");
  if (magnitude >= 1e3) return short(magnitude / 1e3, "K");
  return `${minus}${currencySign()}${grouping(0).format(magnitude)}`;
}

export function formatPercent(value: number, { digits = 2, sign = false } = {}): string {
  if (!Number.isFinite(value)) return "—";
  if (roundsToZero(value, digits)) value = 0;
  const text = `${grouping(digits).format(value)}%`;
  return sign && value > 0 ? `+${text}` : text;
}

const amount = new Intl.NumberFormat("en-IN", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 4,
});

// An amount as an entry may write it: two decimals, or up to four for a price.
export function formatAmount(value: number): string {
  if (!Number.isFinite(value)) return "—";
  if (roundsToZero(value, 4)) value = 0;
  return amount.format(value);
}

// A number of things: 1,23,456.
export function formatCount(value: number): string {
  return grouping(0).format(value);
}

export function formatQuantity(value: number): string {
  if (!Number.isFinite(value)) return "—";
  if (roundsToZero(value, 4)) value = 0;
  return quantity.format(value);
}

const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function formatDate(date: Date): string {
  const d = String(date.getUTCDate()).padStart(2, "0");
  return `${d} ${months[date.getUTCMonth()]} ${date.getUTCFullYear()}`;
}

export function formatMonth(date: Date): string {
  return `${months[date.getUTCMonth()]} ${date.getUTCFullYear()}`;
}

export function formatISODay(date: Date): string {
  const y = date.getUTCFullYear();
  const m = String(date.getUTCMonth() + 1).padStart(2, "0");
  const d = String(date.getUTCDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

// "gain" or "loss" for the colour class; zero is neither.
export function tone(value: number): "gain" | "loss" | "" {
  if (roundsToZero(value, 2)) return "";
  return value > 0 ? "gain" : "loss";
}
