// The one declaration of every JSON answer of a GET route: route -> the type
// of its answer as the server writes it, members typed Date holding RFC 3339
// text that the fetch layer reads into Date objects (DateText: kept as text).
// `answer()` fetches a route by its entry here; the build takes each route's
// date members from these types, and the test e2e.shapes fails when a
// server's answer and its type disagree on any member or type. A new route
// gets its entry here, and the query parameters the pages send in that test.
import type { TfIdf } from "../import/predict";
import type { EditorFiles, TemplatesAnswer } from "./ledger";
import type {
  AccountAnswer,
  AccountRegisterAnswer,
  PostingsAnswer,
  PricesAnswer,
  TransactionsAnswer,
} from "./query";
import type {
  AllocationAnswer,
  AssetBalanceAnswer,
  CapitalGainsAnswer,
  DiagnosisAnswer,
  ExpenseAnswer,
  ExpenseCompact,
  GainAnswer,
  HarvestAnswer,
  IncomeAnswer,
  InvestmentAnswer,
  LiabilityBalanceAnswer,
  LiabilityInterestAnswer,
  OverviewAnswer,
  PortfolioAllocation,
  RepaymentAnswer,
  RetirementProgress,
  ScheduleALAnswer,
} from "./reports";
import type {
  GainReturnsAnswer,
  GroupReturnsAnswer,
  OverviewFigures,
  OverviewReturns,
} from "./returns";
import type { Posting, Status } from "./types";

export interface Routes {
  "/api/overview": OverviewAnswer;
  "/api/assets/balance": AssetBalanceAnswer;
  "/api/investment": InvestmentAnswer;
  "/api/gain": GainAnswer;
  "/api/income": IncomeAnswer;
  "/api/expense": ExpenseAnswer;
  "/api/expense/compact": ExpenseCompact;
  "/api/allocation": AllocationAnswer;
  "/api/portfolio_allocation": PortfolioAllocation;
  "/api/ledger": LedgerAnswer;
  "/api/price": PriceAnswer;
  "/api/transaction": TransactionAnswer;
  "/api/harvest": HarvestAnswer;
  "/api/capital_gains": CapitalGainsAnswer;
  "/api/schedule_al": ScheduleALAnswer;
  "/api/returns/overview": OverviewReturns;
  "/api/returns/overview/figures": OverviewFigures;
  "/api/returns/gain": GainReturnsAnswer;
  "/api/returns/group": GroupReturnsAnswer;
  "/api/diagnosis": DiagnosisAnswer;
  "/api/retirement/progress": RetirementProgress;
  "/api/liabilities/interest": LiabilityInterestAnswer;
  "/api/liabilities/balance": LiabilityBalanceAnswer;
  "/api/liabilities/repayment": RepaymentAnswer;
  "/api/editor/files": EditorFiles;
  "/api/account/tf_idf": TfIdf;
  "/api/query/postings": PostingsAnswer;
  "/api/query/transactions": TransactionsAnswer;
  "/api/query/prices": PricesAnswer;
  // The whole page, or with part=register the register's window alone.
  "/api/account": AccountAnswer | AccountRegisterAnswer;
  "/api/templates": TemplatesAnswer;
  "/api/status": Status;
}

export type Route = keyof Routes;

// The whole-journal listings, which no page draws (the listing pages ask
// the query routes for a window at a time).

// Every posting, latest first, valued at today's prices.
export interface LedgerAnswer {
  postings: Posting[];
}

export interface Price {
  id: number;
  date: Date;
  commodity_type: string;
  commodity_id: string;
  commodity_name: string;
  value: number;
}

// Each commodity's prices, latest first.
export interface PriceAnswer {
  prices: Record<string, Price[]>;
}

export interface TransactionAnswer {
  transactions: { id: string; date: Date; payee: string; postings: Posting[] }[];
}
