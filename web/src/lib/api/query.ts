// The query routes: the listings and the account page asked for a window of
// rows at a time, with the query and the time range evaluated by the server.
import { formatISODay } from "../format";
import { rangeEnd, rangeStart, type Range } from "../range";
import type { RateStatus } from "../rate";
import type { Posting } from "./types";

export interface CommodityTotal {
  count: number;
  quantity: number;
  amount: number;
  market_amount: number;
}

export interface Totals {
  amount: number;
  market_amount: number;
  commodities: Record<string, CommodityTotal>;
}

export interface Windowed {
  count: number;
  offset: number;
  limit: number;
}

export interface PostingsAnswer extends Windowed {
  totals: Totals;
  postings: Posting[];
}

export interface QueriedTransaction {
  id: string;
  date: Date;
  payee: string;
  postings: Posting[];
  // Positions of the postings that match the query.
  matched: number[];
}

export interface TransactionsAnswer extends Windowed {
  postings_count: number;
  totals: Totals;
  transactions: QueriedTransaction[];
}

export interface PriceRow {
  id: number;
  commodity: string;
  date: Date;
  commodity_type: string;
  commodity_id: string;
  value: number;
}

export interface PricesAnswer extends Windowed {
  prices: PriceRow[];
}

export interface RegisterRow {
  id: number;
  transaction_id: string;
  date: Date;
  payee: string;
  account: string;
  other_accounts: string[] | null;
  commodity: string;
  quantity: number;
  amount: number;
  balance: number;
  // The running sum of the quantities of the row's commodity.
  quantity_balance: number;
}

export interface SubAccount {
  account: string;
  depth: number;
  balance: number;
  market_value: number;
}

export interface AccountAnswer {
  account: string;
  exists: true;
  kind: "investment" | "loan" | "plain";
  // Days between the points of the timeline: 1, or 7 over more than 1,000 days.
  step_days: 1 | 7;
  balance_timeline: { date: Date; balance: number; market_value: number }[] | null;
  register: Windowed & { totals: Totals; rows: RegisterRow[] | null };
  sub_accounts: SubAccount[] | null;
  investment: {
    xirr: number;
    investment_amount: number;
    withdrawal_amount: number;
    gain_amount: number;
    market_value: number;
    rate_status?: RateStatus;
  } | null;
  loan: {
    drawn_amount: number;
    repaid_amount: number;
    interest_amount: number;
    balance_amount: number;
    apr: number;
    rate_status?: RateStatus;
  } | null;
}

// The answer of "/api/account?part=register": the window of the register
// alone, as the whole page's answer holds it.
export interface AccountRegisterAnswer {
  account: string;
  exists: true;
  register: AccountAnswer["register"];
}

// The parameters of a query: the query text as typed (trimmed; none when
// blank) and the time range as days. Presets count back from `now`.
export function queryParams(query: string, range: Range, now = new Date()): URLSearchParams {
  const params = new URLSearchParams();
  const q = query.trim();
  if (q) params.set("q", q);
  const start = rangeStart(range, now);
  const end = rangeEnd(range);
  if (start) params.set("from", formatISODay(start));
  if (end) params.set("to", formatISODay(end));
  return params;
}

// The address of a route with the query's parameters and more of them.
export function queryRoute(
  route: string,
  params: URLSearchParams,
  more: Record<string, string | number> = {},
): string {
  const all = new URLSearchParams(params);
  for (const [key, value] of Object.entries(more)) all.set(key, String(value));
  const text = all.toString();
  return text ? `${route}?${text}` : route;
}
