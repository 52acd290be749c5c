// The report routes behind the dashboard pages, one function per route.
import { dayReader, get, getShared, memberTexts } from "./index";
import type { RateStatus } from "../rate";
import type { Point, Posting } from "./types";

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

export const getOverview = () =>
  get<{ overview_timeline: List<Overview>; xirr: number; rate_status: RateStatus }>("/api/overview");
export const getAssetBalance = () =>
  get<{ asset_breakdowns: Record<string, AssetBreakdown> }>("/api/assets/balance");
export const getInvestment = () =>
  get<{ assets: Posting[]; yearly_cards: InvestmentYearlyCard[] }>("/api/investment");
export const getGain = () => get<{ gain_timeline_breakdown: List<Gain> }>("/api/gain");
export const getIncome = () =>
  get<{ income_timeline: Income[]; tax_timeline: Tax[]; yearly_cards: IncomeYearlyCard[] }>(
    "/api/income",
  );
// The expense pages' answer ("/api/expense/compact"): each expense posting
// once, by date, with the run of each month and financial year as a range
// [first, end) into them, and the cash-flow graphs by financial year.
interface ExpenseCompact {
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
export function getExpenseFlows<K extends ExpenseFlows>(which: K): Promise<Record<K, ExpenseBuckets>> {
  const runs = which === "month_wise" ? "months" : "years";
  return getShared(
    "/api/expense/compact",
    (text) => {
      const answer = readMembers(text, compactKeys, ["expenses", runs]) as Pick<ExpenseCompact, "expenses" | typeof runs>;
      const day = dayReader();
      const postings = answer.expenses ?? [];
      for (const p of postings) p.date = day(p.date);
      const expenses: Record<string, Posting[]> = {};
      for (const [key, [first, end]] of Object.entries(answer[runs] ?? {})) expenses[key] = postings.slice(first, end);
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
function readMembers(text: string, keys: string[], wanted: string[], raw: string[] = []): Record<string, unknown> {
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
  return Object.fromEntries(wanted.map((k) => [k, raw.includes(k) ? JSON.stringify(whole[k]) : whole[k]]));
}

// The cash-flow graphs, the last member of the expense pages' answer, parsed alone.
export const getExpenseGraph = (): Promise<Pick<ExpenseCompact, "graph">> =>
  getShared(
    "/api/expense/compact",
    (text) => readMembers(text, compactKeys, ["graph"]) as Pick<ExpenseCompact, "graph">,
    "/api/expense/compact graph",
  );

export interface Allocation {
  aggregates: Record<string, Aggregate>;
  allocation_targets: List<AllocationTarget>;
  // The JSON text of the timeline (megabytes: every day holds every
  // account), parsed only by the chart of shares, which needs it whole.
  aggregates_timeline: string;
}

export const getAllocation = () =>
  get<Allocation>("/api/allocation", (text) => {
    const keys = ["aggregates", "aggregates_timeline", "allocation_targets"];
    const answer = readMembers(text, keys, keys, ["aggregates_timeline"]) as unknown as Allocation;
    const day = dayReader();
    const read = (aggregates: Record<string, Aggregate> | null | undefined) => {
      for (const key in aggregates ?? {}) aggregates![key].date = day(aggregates![key].date);
    };
    read(answer.aggregates);
    for (const target of answer.allocation_targets ?? []) read(target.aggregates);
    return answer;
  });
export const getPortfolioAllocation = () => get<PortfolioAllocation>("/api/portfolio_allocation");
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
  soon: { account: string; purchase_date: Date; units: number; long_term_date: Date; gain: number }[];
}

export const getHarvest = () =>
  get<{ harvestables: Record<string, Harvestable>; plan?: HarvestPlan; rules?: TaxRules }>("/api/harvest");
export const getCapitalGains = () =>
  get<{ capital_gains: Record<string, CapitalGain>; rules?: TaxRules; years?: Record<string, TaxYear> }>(
    "/api/capital_gains",
  );
export const getScheduleAL = () =>
  get<{ schedule_als: Record<string, ScheduleAL> }>("/api/schedule_al");
export const getDiagnosis = () => get<{ issues: Issue[] }>("/api/diagnosis");
export const getRetirementProgress = () =>
  get<{ savings_timeline: List<Point>; savings_total: number; swr: number; yearly_expense: number }>(
    "/api/retirement/progress",
  );
export const getLiabilityInterest = () =>
  get<{ interest_timeline_breakdown: List<Interest> }>("/api/liabilities/interest");
export const getLiabilityBalance = () =>
  get<{ liability_breakdowns: Record<string, LiabilityBreakdown> }>("/api/liabilities/balance");
export const getRepayments = () => get<{ repayments: Posting[] }>("/api/liabilities/repayment");
