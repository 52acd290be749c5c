// Pure functions over lists of postings shared by the reports: selection by
// account glob, first-in first-out lots, balances and a running register.
// Signs follow the journal: positive when the account receives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "utils/glob.h"
#include "utils/time.h"

namespace movra::service {
struct PriceCache;
}

namespace movra::accounting {

// One point of a value series.
struct Point {
  Time Date;
  double Value = 0;
};

bool WriteJSON(json::Writer& w, const Point& p);
bool WriteJSON(json::Writer& w, const std::vector<Point>& points);

// One step of a register.
struct Balance {
  Time Date;
  std::string Commodity;
  double Quantity = 0;
};

using utils::MatchGlob;

// The postings whose Account matches a pattern, in input order. Patterns are
// tried in order and the first match decides; a malformed pattern that is
// tried is fatal.
std::vector<Posting> FilterByGlob(const std::vector<Posting>& postings,
                                  const std::vector<std::string>& patterns);

// The same selection, with each distinct account matched once instead of
// once per posting. A malformed pattern is fatal exactly when it would be
// there.
std::vector<Posting> FilterByGlobPerAccount(const std::vector<Posting>& postings,
                                            const std::vector<std::string>& patterns);

// The open lots after matching each reduction with the oldest lots: by
// Amount for the default currency, by Quantity (at the lot's unit price)
// for anything else.
std::vector<Posting> FIFO(const std::vector<Posting>& postings, const std::string& currency);

// The total cost of the open lots of every account.
double CostBalance(const std::vector<Posting>& postings, const std::string& currency);

// The sum of MarketAmount.
double CurrentBalance(const std::vector<Posting>& postings);

// One point per calendar day from the earliest posting's date until the last
// such day before now: the market value on that day of every posting dated on
// or before it.
std::vector<Point> RunningBalance(const service::PriceCache& prices,
                                  const std::vector<Posting>& postings, const Time& now);

// One entry per distinct date with the running sum of Quantity after the last
// posting of that date, and that posting's commodity.
std::vector<Balance> Register(const std::vector<Posting>& postings);

// True when account is parent or lies below it.
bool IsSameOrParent(std::string_view account, std::string_view parent);

// "A", "A:B", "A:B:C" for the account A:B:C: the account and every parent.
std::vector<std::string> AccountPrefixes(const std::string& account);

}  // namespace movra::accounting
