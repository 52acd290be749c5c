// The returns routes: the same flows in the configured benchmark, XIRR
// deflated by the cost inflation index, rolling and yearly XIRR. Only the
// returns sections import this file, so the first page's download stays as
// it was.
import { get } from "./index";

export interface Benchmark {
  name: string;
  first_price_date: Date | null;
}

// Percent a year; null where the figure cannot be computed (no benchmark,
// a flow before the benchmark's first price, no index table).
export interface Figures {
  xirr: number;
  real_xirr: number | null;
  benchmark_xirr: number | null;
  benchmark_real_xirr: number | null;
  difference: number | null; // percentage points
}

export interface ReturnsPoint {
  date: Date;
  net_investment: number;
  value: number;
  benchmark_value?: number;
}

export interface RollingPoint {
  date: Date;
  xirr_1y: number | null;
  xirr_3y: number | null;
  xirr_5y: number | null;
  real_xirr_1y: number | null;
  real_xirr_3y: number | null;
  real_xirr_5y: number | null;
}

export interface FinancialYearReturns {
  financial_year: string;
  opening_value: number;
  net_investment: number;
  closing_value: number;
  gain: number;
  xirr: number | null;
  real_xirr: number | null;
  benchmark_xirr: number | null;
}

export interface OverviewReturns extends Figures {
  benchmark: Benchmark | null;
  timeline: ReturnsPoint[] | null;
}

export interface GroupReturns extends Figures {
  account: string;
  timeline: ReturnsPoint[];
  rolling_xirr: RollingPoint[];
  financial_years: FinancialYearReturns[];
}

export const getOverviewReturns = () => get<OverviewReturns>("/api/returns/overview");
export const getGainReturns = () =>
  get<{ benchmark: Benchmark | null; accounts: (Figures & { account: string })[] }>("/api/returns/gain");
export const getGroupReturns = (account: string) =>
  get<{ benchmark: Benchmark | null; group: GroupReturns | null }>(
    `/api/returns/group?account=${encodeURIComponent(account)}`,
  );
