// The page of one account: its balance day by day, its register with a
// running balance (filtered by a query and answered a window at a time), its
// sub-accounts with their balances, and for an investment its XIRR and gain
// as the gain report computes them, for a loan its balance and APR as the
// liabilities balance shows them. The account's postings are its own and
// those of every account below it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "query/language.h"
#include "reports/liabilities/balance.h"
#include "reports/query_listing.h"
#include "service/postings.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::account {

struct Request {
  std::string Name;
  query::Expression Expression;  // the query alone
  std::optional<Time> From, To;  // days, both included
  Slice Window;
};

struct Point {
  Time Date;
  double Balance = 0;      // the sum of amounts so far
  double MarketValue = 0;  // the holdings at that day's prices
};

struct Row {
  uint32_t Posting;
  double Balance;          // running, over the filtered postings in journal order
  double QuantityBalance;  // the same for the quantities of the row's commodity
  std::vector<std::string> OtherAccounts;
};

struct SubAccount {
  std::string Account;
  size_t Depth = 0;
  double Balance = 0, MarketValue = 0;
};

struct Returns {
  double XIRR = 0;
  service::RateStatus RateStatus = service::RateStatus::Found;  // of the XIRR
  double InvestmentAmount = 0, WithdrawalAmount = 0, GainAmount = 0, MarketValue = 0;
};

struct Page {
  std::shared_ptr<const service::PostingSnapshot> Snapshot;
  std::string Account;
  bool Exists = false;
  std::string Kind;  // "investment", "loan" or "plain"
  int StepDays = 1;
  std::vector<Point> BalanceTimeline;
  size_t RegisterCount = 0;
  Slice RegisterWindow;
  Sums RegisterTotals;
  std::vector<Row> Register;  // the window, newest first
  std::vector<SubAccount> SubAccounts;
  std::optional<Returns> Investment;
  std::optional<liabilities::AssetBreakdown> Loan;
};

// The balance over time has a point a day over ranges up to this many days,
// a point a week over longer ones; the last point is the range's last day.
inline constexpr int kDailyUpTo = 1000;
int StepDays(const Time& start, const Time& end);

// True when the account is the name or lies below it.
bool IsUnder(std::string_view account, std::string_view name);

Page GetAccount(const snapshot::Snapshot& snapshot, const Request& request, const Time& now);

// The register alone, for the windows after the first: the same count,
// totals and rows as GetAccount's page for the same request, and nothing
// else of the page (no timeline, sub-accounts, returns or loan).
Page GetRegister(const snapshot::Snapshot& snapshot, const Request& request, const Time& now);

bool WriteJSON(json::Writer& w, const Page& page);

// The answer of GetRegister: the account, whether it exists, the register.
bool WriteRegisterJSON(json::Writer& w, const Page& page);

}  // namespace movra::reports::account
