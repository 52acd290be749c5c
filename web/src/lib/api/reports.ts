// The report routes behind the dashboard pages, one function per route.
import { answer, getShared, memberTexts, reviveAnswer } from "./index";
import type { RateStatus } from "../rate";
import type { DateText, Point, Posting } from "./types";

// Absent lists arrive as null.
type List<T> = T[] | null;

export interface Overview {
  date: Date;
  investment_amount: number;
  withdrawal_amount: number;
  gain_amount: number;
}

export interface AssetBreakdown {
  group: string;
  investment_amount: number;
  withdrawal_amount: number;
  market_amount: number;
  balance_units: number;
  latest_price: number;
  xirr: number; // 0 where not found
  rate_status: RateStatus;
}

export interface Gain {
  account: string;
  overview_timeline: List<Overview>;
  xirr: number;
  rate_status: RateStatus;
}

export interface LiabilityBreakdown {
  group: string;
  drawn_amount: number;
  repaid_amount: number;
  interest_amount: number;
  balance_amount: number;
  apr: number;
  rate_status: RateStatus;
}

export interface LiabilityOverview {
  date: Date;
  drawn_amount: number;
  repaid_amount: number;
  interest_amount: number;
}

export interface Interest {
  account: string;
  overview_timeline: List<LiabilityOverview>;
  apr: number;
  rate_status: RateStatus;
}

export interface InvestmentYearlyCard {
  start_date: Date;
  end_date: Date;
  postings: Posting[];
  gross_salary_income: number;
  gross_other_income: number;
  net_tax: number;
  net_income: number;
  net_investment: number;
  net_expense: number;
  savings_rate: number;
}

export interface Income {
  date: Date;
  postings: Posting[];
}

export interface Tax {
  start_date: Date;
  end_date: Date;
  postings: Posting[];
}

export interface IncomeYearlyCard {
  start_date: Date;
  end_date: Date;
  postings: Posting[];
  gross_income: number;
  net_tax: number;
  net_income: number;
}

export interface Flows<T> {
  expenses: T;
  incomes: T;
  investments: T;
  taxes: T;
}

export interface Graph {
  nodes: { id: number; name: string }[];
  links: { source: number; target: number; value: number }[];
}

export interface Aggregate {
  date: Date;
  account: string;
  amount: number;
  market_amount: number;
}

export interface AllocationTarget {
  name: string;
  target: number;
  current: number;
  aggregates: Record<string, Aggregate>;
}

export interface CommodityBreakdown {
  parent_commodity_id: string;
  commodity_name: string;
  security_name: string;
  security_rating: string;
  security_industry: string;
  percentage: number;
  security_id: string;
  security_type: string;
  amount: number;
}

export interface PortfolioAggregate {
  group: string;
  sub_group: string;
  id: string;
  percentage: number;
  amount: number;
  breakdowns: CommodityBreakdown[];
}

export interface PortfolioAllocation {
  commodities: string[];
  name_and_security_type: PortfolioAggregate[];
  security_type: PortfolioAggregate[];
  rating: PortfolioAggregate[];
  industry: PortfolioAggregate[];
}

export interface PostingPair {
  purchase: Posting;
  sell: Posting;
  gain: number;
  taxable_gain: number;
  short_term_tax: number;
  long_term_tax: number;
  // Under the statute: the rule's id ("" outside the table) and its rate.
  rule?: string;
  rate?: number;
}

export interface FYCapitalGain {
  gain: number;
  taxable_gain: number;
  short_term_tax: number;
  long_term_tax: number;
  units: number;
  purchase_price: number;
  sell_price: number;
  posting_pairs: List<PostingPair>;
}

export interface CapitalGain {
  account: string;
  tax_category: string;
  fy: Record<string, FYCapitalGain>;
}

export interface HarvestBreakdown {
  units: number;
  purchase_date: Date;
  purchase_price: number;
  current_price: number;
  purchase_unit_price: number;
  unrealized_gain: number;
  taxable_unrealized_gain: number;
  rule?: string;
}

export interface Harvestable {
  account: string;
  tax_category: string;
  total_units: number;
  harvestable_units: number;
  unrealized_gain: number;
  taxable_unrealized_gain: number;
  harvest_breakdown: HarvestBreakdown[];
  current_unit_price: number;
  grandfather_unit_price: number;
  current_unit_date: Date;
}

export interface ScheduleALEntry {
  section: { code: string; section: string; details: string };
  amount: number;
  mapped: boolean; // false: no schedule_al entry names an asset account
}

export interface ScheduleAL {
  entries: ScheduleALEntry[];
  date: Date;
}

export interface Issue {
  level: "danger" | "warning";
  summary: string;
  description: string;
  details: string;
}

export interface OverviewAnswer {
  overview_timeline: List<Overview>;
  xirr: number;
  rate_status: RateStatus;
}
export interface AssetBalanceAnswer {
  asset_breakdowns: Record<string, AssetBreakdown>;
}
export interface InvestmentAnswer {
  assets: Posting[];
  yearly_cards: InvestmentYearlyCard[];
}
export interface GainAnswer {
  gain_timeline_breakdown: List<Gain>;
}
export interface IncomeAnswer {
  income_timeline: Income[];
  tax_timeline: Tax[];
  yearly_cards: IncomeYearlyCard[];
}

export const getOverview = () => answer("/api/overview");
export const getAssetBalance = () => answer("/api/assets/balance");
export const getInvestment = () => answer("/api/investment");
export const getGain = () => answer("/api/gain");
export const getIncome = () => answer("/api/income");

// Every flow's postings by month (2023-04) and by financial year (2023 - 24).
export interface ExpenseAnswer {
  expenses: Posting[];
  month_wise: Flows<Record<string, Posting[]>>;
  year_wise: Flows<Record<string, Posting[]>>;
  graph: Record<string, Graph>;
}

// The expense pages' answer ("/api/expense/compact"): each expense posting
// once, by date, with the run of each month and financial year as a range
// [first, end) into them, and the cash-flow graphs by financial year.
export interface ExpenseCompact {
  expenses: Posting[];
  months: Record<string, [number, number]>;
  years: Record<string, [number, number]>;
  graph: Record<string, Graph>;
}

type ExpenseFlows = "month_wise" | "year_wise";
type ExpenseBuckets = { expenses: Record<string, Posting[]> };
const compactKeys = ["expenses", "months", "years", "graph"];

// The expenses by month or by year, as the pages draw them: only the
// postings and the runs are parsed, and the postings' dates are read where
// they are known to be.
export function getExpenseFlows<K extends ExpenseFlows>(
  which: K,
): Promise<Record<K, ExpenseBuckets>> {
  const runs = which === "month_wise" ? "months" : "years";
  return getShared(
    "/api/expense/compact",
    (text) => {
      const members = readMembers(text, compactKeys, ["expenses", runs]) as Pick<
        ExpenseCompact,
        "expenses" | typeof runs
      >;
      reviveAnswer("/api/expense/compact", members);
      const postings = members.expenses ?? [];
      const expenses: Record<string, Posting[]> = {};
      for (const [key, [first, end]] of Object.entries(members[runs] ?? {}))
        expenses[key] = postings.slice(first, end);
      return { [which]: { expenses } } as Record<K, ExpenseBuckets>;
    },
    `/api/expense/compact ${which}`,
  );
}

// The members of an answer that a page needs, parsing only their text when
// the answer has its members in the order of `keys` (else the whole answer);
// members named in `raw` are given as their JSON text. A slice that is wrong
// because a nested member has a name of `keys` leaves its neighbours
// unbalanced, so with at most one raw member a parsed one fails.
function readMembers(
  text: string,
  keys: string[],
  wanted: string[],
  raw: string[] = [],
): Record<string, unknown> {
  const texts = memberTexts(text, keys);
  if (texts) {
    try {
      return Object.fromEntries(
        wanted.map((k) => {
          const member = texts[keys.indexOf(k)];
          return [k, raw.includes(k) ? member : JSON.parse(member)];
        }),
      );
    } catch {
      // a member's name also names a nested member: read it all
    }
  }
  const whole = JSON.parse(text) as Record<string, unknown>;
  return Object.fromEntries(
    wanted.map((k) => [k, raw.includes(k) ? JSON.stringify(whole[k]) : whole[k]]),
  );
}

// The cash-flow graphs, the last member of the expense pages' answer, parsed alone.
export const getExpenseGraph = (): Promise<Pick<ExpenseCompact, "graph">> =>
  getShared(
    "/api/expense/compact",
    (text) => readMembers(text, compactKeys, ["graph"]) as Pick<ExpenseCompact, "graph">,
    "/api/expense/compact graph",
  );

// A day of the allocation timeline: each account's aggregate, its date
// kept as text (the chart of shares reads a few days of megabytes).
export type TimelineDay = Record<string, Omit<Aggregate, "date"> & { date: DateText }>;

export interface AllocationAnswer {
  aggregates: Record<string, Aggregate>;
  aggregates_timeline: List<TimelineDay>;
  allocation_targets: List<AllocationTarget>;
}

export interface Allocation extends Omit<AllocationAnswer, "aggregates_timeline"> {
  // The JSON text of the timeline (megabytes: every day holds every
  // account), parsed only by the chart of shares, which needs it whole.
  aggregates_timeline: string;
}

export const getAllocation = () =>
  answer("/api/allocation", undefined, (text) => {
    const keys = ["aggregates", "aggregates_timeline", "allocation_targets"];
    const members = readMembers(text, keys, keys, ["aggregates_timeline"]) as unknown as Allocation;
    // The timeline is text here, which the reader leaves alone.
    return reviveAnswer("/api/allocation", members);
  });
export const getPortfolioAllocation = () => answer("/api/portfolio_allocation");
// The statute's rules in force (`tax_rules: statute`); absent under the flat rules.
export interface TaxRule {
  id: string;
  category: string;
  sold_from: string | null;
  sold_before: string | null;
  acquired_from: string | null;
  acquired_before: string | null;
  term: "short" | "long";
  months: number;
  rate: number;
  slab: boolean;
  indexed: boolean;
  grandfathered: boolean;
  exemption: boolean;
  exempt: boolean;
  section: string;
  finance_act: string;
  note: string;
}

export interface TaxRules {
  name: "statute";
  slab_rate: number;
  carry_years: number;
  rows: TaxRule[];
  exemptions: { from: string; amount: number; source: string }[];
}

export interface TaxYearCategory {
  rule: string;
  term: "short" | "long";
  rate: number;
  gain: number;
  taxable_gain: number;
  set_off: number;
  brought_forward: number;
  exemption: number;
  taxed: number;
  tax: number;
}

export interface TaxYear {
  categories: TaxYearCategory[];
  exemption_limit: number;
  exemption_used: number;
  short_term_loss: number;
  long_term_loss: number;
  short_term_tax: number;
  long_term_tax: number;
  carried_forward: { fy: string; term: "short" | "long"; amount: number; until: string }[];
}

export interface HarvestPlan {
  fy: string;
  exemption_limit: number;
  exemption_used: number;
  losses: number;
  room: number;
  gain: number;
  sales: { account: string; purchase_date: Date; units: number; gain: number; rule: string }[];
  soon_days: number;
  soon: {
    account: string;
    purchase_date: Date;
    units: number;
    long_term_date: Date;
    gain: number;
  }[];
}

export interface HarvestAnswer {
  harvestables: Record<string, Harvestable>;
  plan?: HarvestPlan;
  rules?: TaxRules;
}
export interface CapitalGainsAnswer {
  capital_gains: Record<string, CapitalGain>;
  rules?: TaxRules;
  years?: Record<string, TaxYear>;
}
export interface ScheduleALAnswer {
  schedule_als: Record<string, ScheduleAL>;
}
export interface DiagnosisAnswer {
  issues: Issue[];
}
export interface RetirementProgress {
  savings_timeline: List<Point>;
  savings_total: number;
  swr: number;
  yearly_expense: number;
}
export interface LiabilityInterestAnswer {
  interest_timeline_breakdown: List<Interest>;
}
export interface LiabilityBalanceAnswer {
  liability_breakdowns: Record<string, LiabilityBreakdown>;
}
export interface RepaymentAnswer {
  repayments: Posting[];
}

export const getHarvest = () => answer("/api/harvest");
export const getCapitalGains = () => answer("/api/capital_gains");
export const getScheduleAL = () => answer("/api/schedule_al");
export const getDiagnosis = () => answer("/api/diagnosis");
export const getRetirementProgress = () => answer("/api/retirement/progress");
export const getLiabilityInterest = () => answer("/api/liabilities/interest");
export const getLiabilityBalance = () => answer("/api/liabilities/balance");
export const getRepayments = () => answer("/api/liabilities/repayment");
