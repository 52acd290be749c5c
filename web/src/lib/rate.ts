// Rates the solver did not find: the routes keep 0 (or null on the returns
// routes) and say why; the pages write "n/a" with the reason instead.
import type { Column } from "./components/table";
import { formatPercent, tone } from "./format";

// "rate_status" of every route with an XIRR or an APR.
export type RateStatus = "found" | "one_sign" | "no_root" | "no_flows";
// A reason under "reasons" of the returns routes.
export type Reason =
  Exclude<RateStatus, "found"> | "no_index" | "no_benchmark" | "no_benchmark_price";

const reasons: Record<Reason, string> = {
  one_sign: "all flows of one sign",
  no_root:
    "no yearly rate between −99.9 % and +99,999,900 % (a gain or loss within one day has none)",
  no_flows: "no money put in or taken out",
  no_index: "no cost inflation index yet: press Update Prices",
  no_benchmark: "no benchmark set",
  no_benchmark_price: "a flow before the benchmark's first price",
};

// The short form, for table cells and tooltips.
const short: Record<Reason, string> = {
  one_sign: "one sign",
  no_root: "out of range",
  no_flows: "no flows",
  no_index: "no index",
  no_benchmark: "no benchmark",
  no_benchmark_price: "no price",
};

export const NA = "n/a";

export function reasonText(reason: string | undefined): string {
  return reasons[reason as Reason] ?? "not found";
}

export function shortReason(reason: string | undefined): string {
  return short[reason as Reason] ?? "not found";
}

export const found = (status: RateStatus | undefined) => status === undefined || status === "found";

// A percentage, or "n/a (reason)" where the rate was not found: the short
// reason in tables, the whole one in sentences.
export function rateCell(
  value: number | null | undefined,
  reason: string | undefined,
  sign = true,
  long = false,
): string {
  if (value === null || value === undefined || (reason && reason !== "found"))
    return `${NA} (${long ? reasonText(reason) : shortReason(reason)})`;
  return formatPercent(value, { sign });
}

// A table column of a rate: the value where found (for sorting and the
// CSV), "n/a (reason)" where not.
export function rateColumn<T>(
  label: string,
  rate: (row: T) => { value: number | null; reason?: string } | undefined,
  { sign = true, wide = false } = {},
): Column<T> {
  return {
    label,
    kind: sign ? "gainPercent" : "percent",
    wide,
    value: (row) => {
      const r = rate(row);
      return r && r.value !== null && (!r.reason || r.reason === "found") ? r.value : null;
    },
    format: (row) => {
      const r = rate(row);
      return r ? rateCell(r.value, r.reason, sign) : "";
    },
  };
}

// A figure card's value and note for a rate.
export function rateCard(value: number | null, reason: string | undefined, sign = true) {
  if (value === null || (reason && reason !== "found"))
    return { value: NA, tone: "" as const, note: reasonText(reason) };
  return { value: formatPercent(value, { sign }), tone: sign ? tone(value) : ("" as const) };
}
