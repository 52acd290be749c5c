// The returns routes: the same flows in the configured benchmark, XIRR
// deflated by the cost inflation index, rolling and yearly XIRR. Only the
// returns sections import this file, so the first page's download stays as
// it was.
import type { Reason, RateStatus } from "../rate";
import { answer } from "./index";

export interface Benchmark {
  name: string;
  first_price_date: Date | null;
}

// Percent a year; null where the figure was not found, with its reason
// under "reasons" (no benchmark, a flow before the benchmark's first price,
// no index table, or the solver's reason).
export interface Figures {
  xirr: number | null;
  rate_status: RateStatus; // of xirr
  real_xirr: number | null;
  benchmark_xirr: number | null;
  benchmark_real_xirr: number | null;
  difference: number | null; // percentage points, where both rates exist
  reasons: Partial<Record<string, Reason>>;
  benchmark_exhausted_date: Date | null; // a redemption sold every benchmark unit held
}

// The financial years the real figures took an index for: those after the
// last published take its index.
export interface IndexYears {
  first_published: string;
  last_published: string;
  carried: string[];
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
  reasons: Partial<Record<string, Reason>>;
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
  days: number;
  annualised: boolean; // false: shorter than a year, shown over the period
  period_return: number | null;
  real_period_return: number | null;
  benchmark_period_return: number | null;
  reasons: Partial<Record<string, Reason>>;
}

export interface OverviewReturns extends Figures {
  benchmark: Benchmark | null;
  cost_inflation_index: IndexYears | null;
  timeline: ReturnsPoint[] | null;
}

export interface GroupReturns extends Figures {
  account: string;
  timeline: ReturnsPoint[];
  rolling_xirr: RollingPoint[];
  financial_years: FinancialYearReturns[];
}

export interface GainReturnsAnswer {
  benchmark: Benchmark | null;
  cost_inflation_index: IndexYears | null;
  accounts: (Figures & { account: string })[];
}

export interface GroupReturnsAnswer {
  benchmark: Benchmark | null;
  cost_inflation_index: IndexYears | null;
  group: GroupReturns | null;
}

export const getOverviewReturns = () => answer("/api/returns/overview");

// The overview's figures without the days of its series ("has_timeline" in
// their stead); the series is fetched only where it is drawn, beside a
// benchmark.
export type OverviewFigures = Omit<OverviewReturns, "timeline"> & { has_timeline: boolean };
export async function getOverviewSection(): Promise<
  OverviewFigures & Pick<OverviewReturns, "timeline">
> {
  const figures = await answer("/api/returns/overview/figures");
  if (!figures.benchmark || !figures.has_timeline) return { ...figures, timeline: null };
  return { ...(await getOverviewReturns()), has_timeline: true };
}
export const getGainReturns = () => answer("/api/returns/gain");
export const getGroupReturns = (account: string) => answer("/api/returns/group", { account });
