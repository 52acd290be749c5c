/*
 * Selects postings by account and turns them into open lots, balances and daily series. The
 * functions take their postings by const reference and hand back new values, so they share no
 * state here. Cost figures go through FIFO, one account at a time, while the running balance
 * values quantities with the price cache it is given. The per-account filter leaves the matching
 * itself to FilterByGlob.
 */
#include "accounting/accounting.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "accounting/lots.h"
#include "log/log.h"
#include "service/postings.h"
#include "service/price.h"
#include "utils/error.h"

namespace movra::accounting {
namespace {}  // namespace

// The && chain stops at the first write that fails, and the false travels up through the array
// writer below.
bool WriteJSON(json::Writer& w, const Point& p) {
  return w.StartObject() && json::Key(w, "date") && json::Time(w, p.Date) &&
         json::Key(w, "value") && w.Double(p.Value) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<Point>& points) {
  if (!w.StartArray()) return false;
  for (const auto& p : points)
    if (!WriteJSON(w, p)) return false;
  return w.EndArray();
}

std::vector<Posting> FilterByGlob(const std::vector<Posting>& postings,
                                  const std::vector<std::string>& patterns) {
  std::vector<Posting> out;
  for (const auto& p : postings) {
    for (const auto& pattern : patterns) {
      auto matched = MatchGlob(pattern, p.Account);
      // A malformed pattern throws only when it is reached: with no postings, or when an earlier
      // pattern matches every account, it goes unnoticed.
      if (!matched)
        throw movra::Error(ErrorCode::InvalidInput, "Invalid account glob used for filtering" +
                                                        pattern + "syntax error in pattern");
      if (*matched) {
        out.push_back(p);
        // Stops at the first match, so a posting that fits several patterns is copied once.
        break;
      }
    }
  }
  return out;
}

// Postings enter the lots in the order given; nothing is sorted here, so the caller's order
// decides which lots come first.
std::vector<Posting> FIFO(const std::vector<Posting>& postings, const std::string& currency) {
  Lots<Posting> lots;
  for (const auto& p : postings) lots.Add(p, p.Commodity == currency);
  return std::vector<Posting>(lots.Open().begin(), lots.Open().end());
}

double CostBalance(const std::vector<Posting>& postings, const std::string& currency) {
  // Each account gets lots of its own, so postings in one account cannot affect the open lots of
  // another.
  std::map<std::string, std::vector<Posting>> byAccount;
  for (const auto& p : postings) byAccount[p.Account].push_back(p);
  double total = 0;
  for (const auto& [account, group] : byAccount)
    for (const auto& lot : FIFO(group, currency)) total += lot.Amount;
  return total;
}

// Relies on MarketAmount being filled in already; no price is looked up here.
double CurrentBalance(const std::vector<Posting>& postings) {
  double total = 0;
  for (const auto& p : postings) total += p.MarketAmount;
  return total;
}

// Gives one point a day from the first posting's date up to, but not including, now. Postings at
// midnight on 1 and 3 March with now at midnight on 4 March give three points, the 2nd repeating
// the holdings of the 1st.
std::vector<Point> RunningBalance(const service::PriceCache& prices,
                                  const std::vector<Posting>& postings, const Time& now) {
  std::vector<Point> points;
  if (postings.empty()) return points;
  std::vector<const Posting*> sorted;
  sorted.reserve(postings.size());
  for (const auto& p : postings) sorted.push_back(&p);
  // The day loop's cursor only moves forward, so the postings must be in date order; sorting
  // pointers leaves the caller's list untouched.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Posting* a, const Posting* b) { return a->Date < b->Date; });

  const service::PriceCache* cache = &prices;
  const std::string& currency = cache->currency;

  // The value of a commodity's past postings on a day is either its unit
  // price times their total quantity or, where no non-zero price is known
  // yet, the sum of their amounts; so a running quantity and a running
  // amount per commodity, and a cursor into its prices, replace the
  // per-posting valuation.
  struct Holding {
    const std::vector<Price>* prices;
    size_t next = 0;  // first price dated after the current day
    double quantity = 0;
    double amount = 0;
  };
  std::vector<Holding> holdings;
  std::unordered_map<std::string, size_t> holdingOf;
  double atCost = 0;  // default currency and commodities without prices

  size_t cursor = 0;
  for (Time day = sorted.front()->Date; day < now; day = day.AddDate(0, 0, 1)) {
    for (; cursor < sorted.size() && sorted[cursor]->Date <= day; ++cursor) {
      const Posting& p = *sorted[cursor];
      if (p.Commodity == currency) {
        atCost += p.Amount;
        continue;
      }
      auto it = holdingOf.find(p.Commodity);
      if (it == holdingOf.end()) {
        const service::PriceTree* tree = cache->Find(p.Commodity);
        if (!tree) {
          log::Info("Not found " + service::RecordText(p));
          // No holding is created, so later postings of this commodity come here too, each logged
          // and counted at cost.
          atCost += p.Amount;
          continue;
        }
        it = holdingOf.emplace(p.Commodity, holdings.size()).first;
        // Keeps a pointer into the cache's own price list, which must stay unchanged while the
        // loop runs.
        holdings.push_back({&tree->Ascending()});
      }
      holdings[it->second].quantity += p.Quantity;
      holdings[it->second].amount += p.Amount;
    }
    double value = atCost;
    for (auto& h : holdings) {
      const auto& prices = *h.prices;
      while (h.next < prices.size() && prices[h.next].Date <= day) ++h.next;
      // With 5 units bought for 480 on 28 February and prices of 100 on 1 March and 110 on 3
      // March, the value is 480 on 28 February, 500 on 1 and 2 March, then 550. A latest price of
      // zero also falls back to the amount.
      double unit = h.next > 0 ? prices[h.next - 1].Value : 0;
      value += unit != 0 ? unit * h.quantity : h.amount;
    }
    points.push_back({day, value});
  }
  return points;
}

// The sum runs over all postings whatever their commodity, so the list should hold just one.
std::vector<Balance> Register(const std::vector<Posting>& postings) {
  std::vector<Balance> out;
  double sum = 0;
  for (const auto& p : postings) {
    sum += p.Quantity;
    // Only the day's last sum stays: +10 and -4 on one date, then +1 on the next, give 6 and 7.
    // Just neighbours are compared, so equal dates must stand together.
    if (!out.empty() && out.back().Date == p.Date) out.pop_back();
    out.push_back({p.Date, p.Commodity, sum});
  }
  return out;
}

// Goes from the shortest to the full name: "Assets:Bank:Checking" gives "Assets", "Assets:Bank"
// and "Assets:Bank:Checking".
std::vector<std::string> AccountPrefixes(const std::string& account) {
  std::vector<std::string> out;
  for (size_t colon = account.find(':'); colon != std::string::npos;
       colon = account.find(':', colon + 1))
    out.push_back(account.substr(0, colon));
  out.push_back(account);
  return out;
}

bool IsSameOrParent(std::string_view account, std::string_view parent) {
  // The colon test keeps "Assets:Bankrupt" from counting as a child of "Assets:Bank"; the size
  // test before it keeps the index in range.
  return account == parent || (account.size() > parent.size() && account.starts_with(parent) &&
                               account[parent.size()] == ':');
}

std::vector<Posting> FilterByGlobPerAccount(const std::vector<Posting>& postings,
                                            const std::vector<std::string>& patterns) {
  // One posting per account, in order of first appearance, so that the
  // patterns meet the accounts in the order FilterByGlob would.
  std::vector<Posting> firsts;
  // The views point into the postings' own account strings, not into firsts, whose elements move
  // as it grows.
  std::unordered_set<std::string_view> seen;
  for (const auto& p : postings) {
    if (seen.insert(p.Account).second) {
      Posting first;
      first.Account = p.Account;
      firsts.push_back(std::move(first));
    }
  }
  std::unordered_set<std::string> kept;
  for (auto& p : FilterByGlob(firsts, patterns)) kept.insert(std::move(p.Account));
  // Postings are picked by account name in a set, so the globs run once per account rather than
  // once per posting.
  return service::CopiesOf(postings, [&](const Posting& p) { return kept.count(p.Account) > 0; });
}

}  // namespace movra::accounting
