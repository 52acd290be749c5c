/*
 * Builds the page of one account and everything below it, and writes it as JSON. GetAccount marks
 * the accounts under the name, collects their postings, and derives from them the kind of account
 * with its figures, the balance timeline, the register and the sub-account sums; GetRegister does
 * the register alone. Postings travel as ascending indexes into the snapshot, and the timeline,
 * the running balances and the cut-off at the range's end rely on that being date order. The
 * writers read posting details back through page.Snapshot, so it is set even when the account does
 * not exist.
 */
#include "reports/account.h"

#include <algorithm>
#include <map>

#include "config/config.h"
#include "reports/liabilities/postings.h"
#include "reports/overview.h"
#include "service/price.h"
#include "service/xirr.h"

namespace movra::reports::account {
namespace {

// Takes the calendar day in UTC, whatever zone t carries, so that the hour of a posting or of the
// present moment does not shift the timeline's days.
Time dayOf(const Time& t) {
  Time u = t.UTC();
  return Time::Date(u.Year(), u.Month(), u.Day());
}

// The day-by-day balance of the postings (in query order) from start to end.
std::vector<Point> timeline(const service::PostingSnapshot& s, const std::vector<uint32_t>& own,
                            const Time& start, const Time& end) {
  std::vector<Point> points;
  const service::PriceCache& cache = *s.prices;
  struct Held {
    uint32_t commodity;
    double quantity = 0, amount = 0;
  };
  // Only commodities met so far are held, so each point prices just these. slot gives a
  // commodity's place in this list, -1 until its first posting.
  std::vector<Held> held;
  std::vector<int> slot(s.commodities.size(), -1);
  size_t k = 0;
  double balance = 0;
  int step = StepDays(start, end);
  for (Time d = start; !(end < d);) {
    Time next = d.AddDate(0, 0, 1);
    // Postings before start are all taken in at the first point, so the line opens with the
    // balance carried into the range. With a step of 7, the days skipped are caught up at the next
    // point.
    for (; k < own.size() && s.postings[own[k]].Date < next; ++k) {
      const Posting& p = s.postings[own[k]];
      uint32_t c = s.commodityOf[own[k]];
      if (slot[c] < 0) {
        slot[c] = int(held.size());
        held.push_back({c});
      }
      held[slot[c]].quantity += p.Quantity;
      held[slot[c]].amount += p.Amount;
      balance += p.Amount;
    }
    double market = 0;
    Price pivot;
    pivot.Date = d;
    for (const Held& h : held) {
      const std::string& name = s.commodities[h.commodity];
      const service::PriceTree* tree = name == cache.currency ? nullptr : cache.Find(name);
      const Price* price = tree ? tree->DescendFirstLessOrEqual(pivot) : nullptr;
      // A commodity without a price by that day, or with a price of zero, counts at the sum of its
      // amounts, as the default currency does: 10 units bought for 1000 are worth 1200 at a price
      // of 120, and 1000 without one.
      market += price && price->Value != 0 ? price->Value * h.quantity : h.amount;
    }
    points.push_back({d, balance, market});
    // Without this break the clamp below would set d back to end again and again, and the loop
    // would not finish.
    if (d == end) break;
    d = d.AddDate(0, 0, step);
    // The last step is shortened so that the timeline closes on end itself: with a step of 7 and
    // end 3 days away, the next point is 3 days on.
    if (end < d) d = end;
  }
  return points;
}

// The distinct accounts of the posting's transaction, sorted, without its own. Further postings to
// the same account are left out too, so a transaction within one account gives an empty list.
std::vector<std::string> otherAccounts(const service::PostingSnapshot& s, uint32_t posting) {
  const auto& orders = service::OrdersOf(s);
  uint32_t place = orders.placeOf[s.transactionOf[posting]];
  std::vector<std::string> out;
  const std::string& own = s.postings[posting].Account;
  // A transaction's postings end where the next one's start, so starts needs one entry more than
  // there are transactions.
  for (uint32_t at = orders.starts[place]; at < orders.starts[place + 1]; ++at) {
    const std::string& account = s.postings[orders.postings[at]].Account;
    if (account != own) out.push_back(account);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The account's name cut at the end of the given length and at each colon
// after it: the levels from an ancestor down to the account.
template <class Visit>
void eachLevel(const std::string& account, size_t from, Visit visit) {
  // For Assets:Bank:Checking and a length of 6 the cuts fall at 6, 11 and 20. The length must end
  // a whole level of the account, which holds for names that passed IsUnder.
  for (size_t cut = from;; cut = account.find(':', cut + 1)) {
    if (cut == std::string::npos) cut = account.size();
    visit(account.substr(0, cut));
    if (cut == account.size()) return;
  }
}

// Counts the colons after the name: Assets:Bank:Checking is 2 below Assets, the name itself 0. The
// account must begin with the name.
size_t depthBelow(std::string_view account, std::string_view name) {
  return size_t(std::count(account.begin() + name.size(), account.end(), ':'));
}

bool number(json::Writer& w, std::string_view key, double value) {
  return json::Key(w, key) && w.Double(value);
}

// Whether each account is the name or lies below it; exists when one is.
std::vector<char> underOf(const service::PostingSnapshot& s, const std::string& name,
                          bool& exists) {
  std::vector<char> under(s.accounts.size());
  for (size_t a = 0; a < under.size(); ++a) {
    under[a] = IsUnder(s.accounts[a], name);
    // exists is only raised here, never cleared, so it has to come in as false.
    exists = exists || under[a];
  }
  return under;
}

// The postings of the accounts marked, in journal order.
std::vector<uint32_t> ownOf(const service::PostingSnapshot& s, const std::vector<char>& under) {
  std::vector<uint32_t> own;
  for (uint32_t i = 0; i < s.postings.size(); ++i)
    if (under[s.accountOf[i]]) own.push_back(i);
  return own;
}

// The postings the expression keeps of the accounts marked, in journal order.
std::vector<uint32_t> selectUnder(const service::PostingSnapshot& s, const std::vector<char>& under,
                                  const query::Expression& expression) {
  std::vector<uint32_t> matched;
  for (uint32_t i : query::Select(expression, service::TableOf(s)))
    if (under[s.accountOf[i]]) matched.push_back(i);
  return matched;
}

// The register of the postings matched (in journal order): their running
// balance, shown newest first, one window of it with the count and totals.
void fillRegister(const service::PostingSnapshot& s, const std::vector<uint32_t>& matched,
                  const Slice& window, const Time& now, Page& page) {
  // The balance starts at zero with the first posting matched, so under a query it is the balance
  // of the matches, not of the account. Every match is walked even for a small window, since each
  // balance builds on those before it.
  std::vector<double> running(matched.size()), units(matched.size());
  std::vector<double> unitsOf(s.commodities.size());
  double balance = 0;
  Valuation value(s, now);
  Summing sums(s);
  for (size_t k = 0; k < matched.size(); ++k) {
    const Posting& p = s.postings[matched[k]];
    balance += p.Amount;
    running[k] = balance;
    // Quantities run separately for each commodity, while the amount balance spans them all.
    units[k] = unitsOf[s.commodityOf[matched[k]]] += p.Quantity;
    sums.Add(matched[k], value.Of(matched[k]));
  }
  page.RegisterTotals = sums.Done();
  page.RegisterCount = matched.size();
  // The offset is clamped first so that the subtraction below cannot wrap around. An offset past
  // the end gives no rows; the page reports the clamped offset but the limit as requested.
  size_t offset = std::min(window.Offset, matched.size());
  size_t limit = std::min(window.Limit, matched.size() - offset);
  page.RegisterWindow = {offset, window.Limit};
  for (size_t k = offset; k < offset + limit; ++k) {
    // Turns a newest-first position into an index in journal order: of 5 matches, offset 1 and
    // limit 2 give the indexes 3 and 2.
    size_t at = matched.size() - 1 - k;
    page.Register.push_back({matched[at], running[at], units[at], otherAccounts(s, matched[at])});
  }
}

// The member "register": the window's rows with the count and totals.
bool writeRegister(json::Writer& w, const Page& page) {
  const auto& s = *page.Snapshot;
  if (!(json::Key(w, "register") && w.StartObject() && json::Key(w, "count") &&
        w.Uint64(page.RegisterCount) && json::Key(w, "offset") &&
        w.Uint64(page.RegisterWindow.Offset) && json::Key(w, "limit") &&
        w.Uint64(page.RegisterWindow.Limit) && json::Key(w, "totals") &&
        reports::WriteJSON(w, page.RegisterTotals) && json::Key(w, "rows") && w.StartArray()))
    return false;
  for (const Row& r : page.Register) {
    const Posting& p = s.postings[r.Posting];
    if (!(w.StartObject() && json::Key(w, "id") && w.Uint64(p.ID) &&
          json::Key(w, "transaction_id") && json::String(w, p.TransactionID) &&
          json::Key(w, "date") && json::Time(w, p.Date) && json::Key(w, "payee") &&
          json::String(w, p.Payee) && json::Key(w, "account") && json::String(w, p.Account) &&
          json::Key(w, "other_accounts") && w.StartArray()))
      return false;
    for (const auto& other : r.OtherAccounts)
      if (!json::String(w, other)) return false;
    if (!(w.EndArray() && json::Key(w, "commodity") && json::String(w, p.Commodity) &&
          number(w, "quantity", p.Quantity) && number(w, "amount", p.Amount) &&
          number(w, "balance", r.Balance) && number(w, "quantity_balance", r.QuantityBalance) &&
          w.EndObject()))
      return false;
  }
  return w.EndArray() && w.EndObject();
}

}  // namespace

// A span of exactly kDailyUpTo days still gets daily points; only a longer one goes weekly.
int StepDays(const Time& start, const Time& end) {
  return end - start > std::chrono::days(kDailyUpTo) ? 7 : 1;
}

// The colon check keeps Assets:Banking out of Assets:Bank, while Assets:Bank:Savings is in. Sizes
// are compared first, so the index stays within the account.
bool IsUnder(std::string_view account, std::string_view name) {
  return account.starts_with(name) &&
         (account.size() == name.size() || account[name.size()] == ':');
}

// The query filters the register only. The dates narrow the register, the timeline and the
// sub-accounts, while the loan and investment figures ignore both.
Page GetAccount(const snapshot::Snapshot& snapshot, const Request& request, const Time& now) {
  Page page;
  page.Snapshot = snapshot.postings;
  page.Account = request.Name;
  const service::PostingSnapshot& s = *page.Snapshot;
  const std::string& name = request.Name;
  std::vector<char> under = underOf(s, name, page.Exists);
  if (!page.Exists) return page;
  std::vector<uint32_t> own = ownOf(s, under);

  // The gain report's postings of the account, and whether they hold more
  // than money.
  const std::string& currency = snapshot.config.DefaultCurrency();
  std::vector<Posting> gain;
  bool holdsCommodity = false;
  for (uint32_t i : own) {
    const Posting& p = s.postings[i];
    // One posting here in another commodity than the default currency makes the account an
    // investment; with money alone it stays plain.
    if (!service::AccountLikePrefix(p.Account, "Assets:") ||
        service::AccountLikeEqual(p.Account, "Assets:Checking"))
      continue;
    gain.push_back(p);
    holdsCommodity = holdsCommodity || p.Commodity != currency;
  }
  if (IsUnder(name, "Liabilities")) {
    page.Kind = "loan";
    // Only the postings the account's own group counts: its liability
    // postings and the interest booked to Expenses:Interest: and its name.
    std::vector<Posting> loan, interest;
    for (auto& p : liabilities::LiabilityPostings(snapshot, now))
      if (IsUnder(p.Account, name)) loan.push_back(std::move(p));
    for (auto& p : liabilities::InterestPostings(snapshot))
      if (IsUnder("Liabilities:" + p.RestName(2), name)) interest.push_back(std::move(p));
    auto breakdown = liabilities::ComputeBreakdown(snapshot, loan, interest, now);
    // Only the entry of the exact name is taken. Without one the loan is written as null, though
    // the kind is still "loan".
    if (auto it = breakdown.find(name); it != breakdown.end()) page.Loan = it->second;
  } else if (holdsCommodity) {
    page.Kind = "investment";
    // Has to precede the steps below, which work on the priced postings and add up their
    // MarketAmount.
    gain = service::PopulateMarketPrice(*snapshot.prices, gain, now);
    Returns& inv = page.Investment.emplace();
    service::Rate xirr = service::XIRRRate(*snapshot.interest, gain, now);
    inv.XIRR = xirr.Percent;
    inv.RateStatus = xirr.Status;
    auto series = ComputeOverviewTimeline(snapshot, gain, now);
    if (series && !series->empty()) {
      inv.InvestmentAmount = series->back().InvestmentAmount;
      inv.WithdrawalAmount = series->back().WithdrawalAmount;
      inv.GainAmount = series->back().GainAmount;
    }
    for (const Posting& p : gain) inv.MarketValue += p.MarketAmount;
  } else {
    page.Kind = "plain";
  }

  Time today = dayOf(now);
  // Needs at least one posting in own, so each name in s.accounts must be used by some posting.
  Time start = dayOf(s.postings[own.front()].Date);
  // The request can only narrow the timeline: with a first posting on 5 March, a From of 1 January
  // leaves the start at 5 March. A start after the end gives no points.
  if (request.From && start < *request.From) start = *request.From;
  Time end = request.To && *request.To < today ? *request.To : today;
  page.StepDays = StepDays(start, end);
  page.BalanceTimeline = timeline(s, own, start, end);

  auto expression = WithRange(request.Expression, request.From, request.To);
  fillRegister(s, expression.empty() ? own : selectUnder(s, under, expression), request.Window, now,
               page);

  // Sub-accounts at the end of the range, those without postings up to its
  // end too. Each account's levels are found once; the postings are added
  // to the levels of their account in journal order, so that each level's
  // sums are the same to the last bit as those of a walk over its postings.
  Time at = request.To && *request.To < now ? *request.To : now;
  Valuation valueAt(s, at);
  std::map<std::string, size_t> slotOf;  // by level, sorted
  std::vector<std::vector<size_t>> levelsOf(s.accounts.size());
  for (size_t a = 0; a < under.size(); ++a)
    if (under[a])
      eachLevel(s.accounts[a], name.size(), [&](std::string level) {
        // The size is read before the insertion, so a new level gets the next free slot and a
        // known one keeps its own.
        levelsOf[a].push_back(slotOf.try_emplace(std::move(level), slotOf.size()).first->second);
      });
  std::vector<SubAccount> subs(slotOf.size());
  for (uint32_t i : own) {
    const Posting& p = s.postings[i];
    // The whole day of To counts: for 30 April the cut falls at 1 May. Leaving the loop here is
    // right only because own is in date order.
    if (request.To && request.To->AddDate(0, 0, 1) <= p.Date) break;
    double market = valueAt.Of(i);
    // 100 in Assets:Bank:Checking, seen from Assets, adds 100 to each of the three levels. Parents
    // thus include their children, and the rows must not be added together.
    for (size_t slot : levelsOf[s.accountOf[i]]) {
      subs[slot].Balance += p.Amount;
      subs[slot].MarketValue += market;
    }
  }
  page.SubAccounts.reserve(subs.size());
  // Walking the map rather than subs gives the order by name, a parent ahead of its children.
  for (const auto& [account, slot] : slotOf) {
    SubAccount& sub = subs[slot];
    sub.Account = account;
    sub.Depth = depthBelow(account, name);
    page.SubAccounts.push_back(std::move(sub));
  }
  return page;
}

// Gives the same rows, count and totals as GetAccount for the same request, but leaves the other
// parts of the page at their defaults.
Page GetRegister(const snapshot::Snapshot& snapshot, const Request& request, const Time& now) {
  Page page;
  page.Snapshot = snapshot.postings;
  page.Account = request.Name;
  const service::PostingSnapshot& s = *page.Snapshot;
  std::vector<char> under = underOf(s, request.Name, page.Exists);
  if (!page.Exists) return page;
  auto expression = WithRange(request.Expression, request.From, request.To);
  fillRegister(s, expression.empty() ? ownOf(s, under) : selectUnder(s, under, expression),
               request.Window, now, page);
  return page;
}

// Each chain stops at the first failed write and returns false, which leaves the JSON incomplete.
// The members investment and loan are written for every page, as null when they do not apply.
bool WriteJSON(json::Writer& w, const Page& page) {
  if (!(w.StartObject() && json::Key(w, "account") && json::String(w, page.Account) &&
        json::Key(w, "exists") && w.Bool(page.Exists) && json::Key(w, "kind") &&
        json::String(w, page.Kind) && json::Key(w, "step_days") && w.Int(page.StepDays) &&
        json::Key(w, "balance_timeline") && w.StartArray()))
    return false;
  for (const Point& p : page.BalanceTimeline)
    if (!(w.StartObject() && json::Key(w, "date") && json::Time(w, p.Date) &&
          number(w, "balance", p.Balance) && number(w, "market_value", p.MarketValue) &&
          w.EndObject()))
      return false;
  if (!(w.EndArray() && writeRegister(w, page) && json::Key(w, "sub_accounts") && w.StartArray()))
    return false;
  for (const SubAccount& sub : page.SubAccounts)
    if (!(w.StartObject() && json::Key(w, "account") && json::String(w, sub.Account) &&
          json::Key(w, "depth") && w.Uint64(sub.Depth) && number(w, "balance", sub.Balance) &&
          number(w, "market_value", sub.MarketValue) && w.EndObject()))
      return false;
  if (!(w.EndArray() && json::Key(w, "investment"))) return false;
  if (page.Investment) {
    const Returns& i = *page.Investment;
    if (!(w.StartObject() && number(w, "xirr", i.XIRR) && json::Key(w, "rate_status") &&
          json::String(w, service::RateStatusName(i.RateStatus)) &&
          number(w, "investment_amount", i.InvestmentAmount) &&
          number(w, "withdrawal_amount", i.WithdrawalAmount) &&
          number(w, "gain_amount", i.GainAmount) && number(w, "market_value", i.MarketValue) &&
          w.EndObject()))
      return false;
  } else if (!w.Null()) {
    return false;
  }
  if (!json::Key(w, "loan")) return false;
  if (page.Loan) {
    const auto& l = *page.Loan;
    if (!(w.StartObject() && number(w, "drawn_amount", l.DrawnAmount) &&
          number(w, "repaid_amount", l.RepaidAmount) &&
          number(w, "interest_amount", l.InterestAmount) &&
          number(w, "balance_amount", l.BalanceAmount) && number(w, "apr", l.APR) &&
          json::Key(w, "rate_status") && json::String(w, service::RateStatusName(l.RateStatus)) &&
          w.EndObject()))
      return false;
  } else if (!w.Null()) {
    return false;
  }
  return w.EndObject();
}

// Leaves out the parts GetRegister does not fill, so that their defaults are not taken for
// results.
bool WriteRegisterJSON(json::Writer& w, const Page& page) {
  return w.StartObject() && json::Key(w, "account") && json::String(w, page.Account) &&
         json::Key(w, "exists") && w.Bool(page.Exists) && writeRegister(w, page) && w.EndObject();
}

}  // namespace movra::reports::account
