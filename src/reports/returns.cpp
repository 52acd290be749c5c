#include "reports/returns.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "json/point.h"
#include "model/cii/cii.h"
#include "reports/overview.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"
#include "service/xirr.h"
#include "store/store.h"
#include "utils/calendar.h"

namespace movra::reports::returns {
namespace {

using service::CashFlow;

int64_t daysBetween(const Time& from, const Time& to) {
  return std::chrono::floor<std::chrono::days>(to - from).count();
}

std::optional<double> rate(const std::vector<CashFlow>& flows) {
  auto x = service::SolveGrowthFactor(flows);
  if (!x.ok()) return std::nullopt;
  return (x.value - 1) * 100;
}

// Deflation by the cost inflation index of a day's financial year. A year
// after the last one published keeps the last index, a year before the
// first the first. Amounts are restated in money of the latest index, which
// keeps them near their nominal size (the solver's tolerance is absolute).
class Deflator {
 public:
  explicit Deflator(const std::vector<model::cii::CII>& rows) {
    for (const auto& c : rows) {
      std::optional<int> year = utils::FYStartYear(c.FinancialYear);
      if (year && c.CostInflationIndex > 0) byYear_[*year] = double(c.CostInflationIndex);
    }
  }

  bool empty() const { return byYear_.empty(); }

  // What one unit of money of the day is worth in money of the latest index.
  double Factor(const Time& date) const {
    auto it = byYear_.upper_bound(utils::BeginningOfFinancialYear(date).Year());
    double index = it == byYear_.begin() ? it->second : std::prev(it)->second;
    return byYear_.rbegin()->second / index;
  }

  std::vector<CashFlow> Deflate(std::vector<CashFlow> flows) const {
    for (auto& f : flows) f.Amount *= Factor(f.Date);
    return flows;
  }

 private:
  std::map<int, double> byYear_;  // by the year the financial year starts in
};

// The benchmark's prices other than 0, in date order.
class BenchmarkPrices {
 public:
  explicit BenchmarkPrices(const service::PriceTree* tree) {
    if (!tree) return;
    for (const auto& p : tree->Ascending())
      if (p.Value != 0) prices_.emplace_back(p.Date, p.Value);
  }

  bool empty() const { return prices_.empty(); }
  std::optional<Time> First() const {
    if (prices_.empty()) return std::nullopt;
    return prices_.front().first;
  }

  // The latest price on or before the day.
  std::optional<double> At(const Time& day) const {
    auto it = std::upper_bound(prices_.begin(), prices_.end(), day,
                               [](const Time& d, const auto& p) { return d < p.first; });
    if (it == prices_.begin()) return std::nullopt;
    return std::prev(it)->second;
  }

  // The same for days asked in ascending order, carried by a cursor.
  std::optional<double> Carried(const Time& day, size_t& next) const {
    while (next < prices_.size() && prices_[next].first <= day) ++next;
    if (next == 0) return std::nullopt;
    return prices_[next - 1].second;
  }

 private:
  std::vector<std::pair<Time, double>> prices_;
};

// What one request reads once.
struct Context {
  store::Store& store;
  Time now;
  std::shared_ptr<const service::PriceCache> prices = service::LoadPriceCache(store);
  std::shared_ptr<const service::InterestCache> interest = service::LoadInterestCache(store);
  std::optional<Benchmark> info;
  BenchmarkPrices benchmark{nullptr};
  Deflator deflator{model::cii::All(store.db())};

  Context(store::Store& s, const Time& n) : store(s), now(n) {
    const auto& configured = store.config().Benchmark();
    if (!configured) return;
    // A benchmark that is one of the commodities shares its prices, stored
    // under the name of the last entry with its type and code; any other has
    // its own, apart from the commodities'.
    std::optional<std::string> held;
    for (const auto& c : store.config().Commodities())
      if (c.Type == configured->Type && c.Code == configured->Code) held = c.Name;
    benchmark = BenchmarkPrices(held ? prices->Find(*held)
                                     : prices->FindBenchmark(model::price::BenchmarkID(
                                           config::Name(*configured->Type), configured->Code)));
    info = Benchmark{configured->Name, benchmark.First()};
  }
};

// The closing value at now of the benchmark units that the flows (all but
// the closing one) buy and sell; none where a flow predates every price.
std::optional<double> benchmarkClosing(const Context& c, const std::vector<CashFlow>& flows) {
  if (c.benchmark.empty()) return std::nullopt;
  double units = 0;
  for (size_t i = 0; i + 1 < flows.size(); ++i) {
    if (flows[i].Amount == 0) continue;
    auto price = c.benchmark.At(flows[i].Date);
    if (!price) return std::nullopt;
    units -= flows[i].Amount / *price;
  }
  auto price = c.benchmark.At(c.now);
  if (!price) return std::nullopt;
  return units * *price;
}

Figures headline(const Context& c, const std::vector<Posting>& postings) {
  Figures f;
  auto flows = service::XIRRFlows(c.store, postings, c.now);
  f.XIRR = service::XIRRPercent(flows);
  if (!c.deflator.empty()) f.RealXIRR = rate(c.deflator.Deflate(flows));
  if (auto closing = benchmarkClosing(c, flows)) {
    flows.back().Amount = *closing;
    f.BenchmarkXIRR = rate(flows);
    if (!c.deflator.empty()) f.BenchmarkRealXIRR = rate(c.deflator.Deflate(flows));
  }
  return f;
}

// A group's days as the overview series holds them, with each day's money
// put in (interest aside), and the values each day carries forward.
struct Series {
  std::vector<Time> days;
  std::vector<double> net, value, flow;
  std::vector<double> bench;   // empty without a benchmark price on every flow day
  std::vector<double> factor;  // the deflator's per day; empty without one
};

Series series(const Context& c, const std::vector<Posting>& postings) {
  Series s;
  auto timeline = computeOverviewTimeline(c.store, postings, c.now);
  if (!timeline || timeline->empty()) return s;
  size_t n = timeline->size();
  for (const auto& o : *timeline) {
    s.days.push_back(o.Date);
    s.net.push_back(o.InvestmentAmount - o.WithdrawalAmount);
    s.value.push_back(o.InvestmentAmount - o.WithdrawalAmount + o.GainAmount);
  }
  s.flow.assign(n, 0);
  std::vector<double> units(n, 0);
  bool priced = !c.benchmark.empty();
  size_t next = 0;
  const Time first = s.days.front();
  for (const auto& p : postings) {
    int64_t i = daysBetween(first, p.Date);
    if (i >= int64_t(n)) break;
    if (p.Amount == 0 || service::IsInterest(*c.interest, p)) continue;
    s.flow[size_t(i)] += p.Amount;
    if (!priced) continue;
    auto price = c.benchmark.At(p.Date);
    if (!price)
      priced = false;
    else
      units[size_t(i)] += p.Amount / *price;
  }
  if (priced) {
    s.bench.resize(n);
    double held = 0;
    for (size_t i = 0; i < n; ++i) {
      held += units[i];
      s.bench[i] = held * c.benchmark.Carried(s.days[i], next).value_or(0);
    }
  }
  if (!c.deflator.empty()) {
    s.factor.reserve(n);
    for (const Time& d : s.days) s.factor.push_back(c.deflator.Factor(d));
  }
  return s;
}

// The XIRR from the value at the end of day `open` (no opening flow when it
// is negative) through the money put in on the days after it to the value at
// the end of day `close`, optionally deflated.
std::optional<double> window(const Series& s, const std::vector<double>& value, int64_t open,
                             size_t close, bool real) {
  std::vector<CashFlow> flows;
  auto add = [&](size_t day, double amount) {
    flows.push_back({s.days[day], real ? amount * s.factor[day] : amount});
  };
  if (open >= 0 && value[size_t(open)] != 0) add(size_t(open), -value[size_t(open)]);
  for (size_t i = size_t(open + 1); i <= close; ++i)
    if (s.flow[i] != 0) add(i, -s.flow[i]);
  add(close, value[close]);
  return rate(flows);
}

std::vector<Rolling> rolling(const Series& s) {
  std::vector<Rolling> out;
  const Time& first = s.days.front();
  for (size_t i = 0; i < s.days.size(); ++i) {
    const Time& day = s.days[i];
    if (i + 1 != s.days.size() && utils::EndOfMonth(day) != day) continue;
    Rolling r{day, {}, {}};
    bool any = false;
    for (size_t k = 0; k < kRollingYears.size(); ++k) {
      int64_t open = daysBetween(first, day.AddDate(-kRollingYears[k], 0, 0));
      if (open < 0) continue;
      any = true;
      r.XIRR[k] = window(s, s.value, open, i, false);
      if (!s.factor.empty()) r.RealXIRR[k] = window(s, s.value, open, i, true);
    }
    if (any) out.push_back(r);
  }
  return out;
}

std::vector<FinancialYear> financialYears(const Series& s) {
  std::vector<FinancialYear> out;
  const Time& first = s.days.front();
  int64_t last = int64_t(s.days.size()) - 1;
  for (Time start = utils::BeginningOfFinancialYear(first); start <= s.days.back();
       start = start.AddDate(1, 0, 0)) {
    int64_t open = std::max<int64_t>(daysBetween(first, start) - 1, -1);
    size_t close = size_t(std::min(daysBetween(first, utils::EndOfFinancialYear(start)), last));
    FinancialYear y;
    y.Label = utils::FYHuman(start);
    y.OpeningValue = open >= 0 ? s.value[size_t(open)] : 0;
    for (size_t i = size_t(open + 1); i <= close; ++i) y.NetInvestment += s.flow[i];
    y.ClosingValue = s.value[close];
    y.Gain = y.ClosingValue - y.OpeningValue - y.NetInvestment;
    y.XIRR = window(s, s.value, open, close, false);
    if (!s.factor.empty()) y.RealXIRR = window(s, s.value, open, close, true);
    if (!s.bench.empty()) y.BenchmarkXIRR = window(s, s.bench, open, close, false);
    out.push_back(std::move(y));
  }
  return out;
}

std::vector<Point> points(const Series& s) {
  std::vector<Point> out;
  out.reserve(s.days.size());
  for (size_t i = 0; i < s.days.size(); ++i)
    out.push_back({s.days[i], s.net[i], s.value[i], s.bench.empty() ? 0 : s.bench[i]});
  return out;
}

constexpr std::string_view kGainPrefix = "Assets:", kGainExcluded = "Assets:Checking";

std::vector<Posting> gainPostings(store::Store& store, const Time& now) {
  return service::PopulateMarketPrice(
      store,
      service::Select(service::LoadPostingSnapshot(store)->postings,
                      {.Prefixes = {kGainPrefix}, .Excluded = {kGainExcluded}}),
      now);
}

}  // namespace

OverviewReturns GetOverviewReturns(store::Store& store, const Time& now) {
  Context c(store, now);
  auto postings = service::PopulateMarketPrice(
      store,
      service::Select(service::LoadPostingSnapshot(store)->postings,
                      {{"Assets:", "Liabilities:"}, {"Assets:Checking"}}),
      now);
  OverviewReturns r;
  r.BenchmarkInfo = c.info;
  r.Headline = headline(c, postings);
  Series s = series(c, postings);
  if (!s.days.empty()) {
    r.Timeline = points(s);
    r.HasBenchmarkSeries = !s.bench.empty();
  }
  return r;
}

GainReturns GetGainReturns(store::Store& store, const Time& now) {
  Context c(store, now);
  std::map<std::string, std::vector<Posting>> byAccount;
  for (auto& p : gainPostings(store, now)) byAccount[p.Account].push_back(std::move(p));
  GainReturns r;
  r.BenchmarkInfo = c.info;
  for (const auto& [account, own] : byAccount) r.Accounts.push_back({account, headline(c, own)});
  return r;
}

std::vector<std::string> GainAccounts(store::Store& store) {
  std::vector<std::string> accounts;
  for (const auto& account : service::LoadPostingSnapshot(store)->accounts)
    if (service::AccountLikePrefix(account, kGainPrefix) &&
        !service::AccountLikeEqual(account, kGainExcluded))
      accounts.push_back(account);
  return accounts;
}

GroupReturns GetGroupReturns(store::Store& store, const std::string& account, const Time& now) {
  Context c(store, now);
  GroupReturns r;
  r.BenchmarkInfo = c.info;
  std::vector<Posting> own;
  for (auto& p : gainPostings(store, now))
    if (p.Account == account ||
        (p.Account.size() > account.size() && p.Account.starts_with(account) &&
         p.Account[account.size()] == ':'))
      own.push_back(std::move(p));
  if (own.empty()) return r;
  Series s = series(c, own);
  Group& g = r.Found.emplace();
  g.Account = account;
  g.Headline = headline(c, own);
  if (s.days.empty()) return r;
  g.HasBenchmarkSeries = !s.bench.empty();
  g.Timeline = points(s);
  g.RollingXIRR = rolling(s);
  g.FinancialYears = financialYears(s);
  return r;
}

namespace {

bool number(json::Writer& w, const std::optional<double>& v) { return v ? w.Double(*v) : w.Null(); }

bool writeBenchmark(json::Writer& w, const std::optional<Benchmark>& b) {
  if (!json::Key(w, "benchmark")) return false;
  if (!b) return w.Null();
  return w.StartObject() && json::Key(w, "name") && json::String(w, b->Name) &&
         json::Key(w, "first_price_date") &&
         (b->FirstPrice ? json::Time(w, *b->FirstPrice) : w.Null()) && w.EndObject();
}

// The members of the figures, inside an object.
bool writeFigures(json::Writer& w, const Figures& f) {
  std::optional<double> difference;
  if (f.BenchmarkXIRR) difference = f.XIRR - *f.BenchmarkXIRR;
  return json::Key(w, "xirr") && w.Double(f.XIRR) && json::Key(w, "real_xirr") &&
         number(w, f.RealXIRR) && json::Key(w, "benchmark_xirr") && number(w, f.BenchmarkXIRR) &&
         json::Key(w, "benchmark_real_xirr") && number(w, f.BenchmarkRealXIRR) &&
         json::Key(w, "difference") && number(w, difference);
}

bool writeTimeline(json::Writer& w, const std::vector<Point>& timeline, bool benchmark) {
  if (!json::Key(w, "timeline") || !w.StartArray()) return false;
  json::PointWriter points;
  for (const auto& p : timeline) {
    bool ok = benchmark ? points.Write(w, p.Date,
                                       {{"net_investment", p.NetInvestment},
                                        {"value", p.Value},
                                        {"benchmark_value", p.BenchmarkValue}})
                        : points.Write(w, p.Date,
                                       {{"net_investment", p.NetInvestment}, {"value", p.Value}});
    if (!ok) return false;
  }
  return w.EndArray();
}

bool writeRolling(json::Writer& w, const std::vector<Rolling>& rows) {
  if (!json::Key(w, "rolling_xirr") || !w.StartArray()) return false;
  for (const auto& r : rows) {
    if (!w.StartObject() || !json::Key(w, "date") || !json::Time(w, r.Date)) return false;
    for (size_t k = 0; k < kRollingYears.size(); ++k) {
      std::string years = std::to_string(kRollingYears[k]) + "y";
      if (!json::Key(w, "xirr_" + years) || !number(w, r.XIRR[k]) ||
          !json::Key(w, "real_xirr_" + years) || !number(w, r.RealXIRR[k]))
        return false;
    }
    if (!w.EndObject()) return false;
  }
  return w.EndArray();
}

bool writeYears(json::Writer& w, const std::vector<FinancialYear>& years) {
  if (!json::Key(w, "financial_years") || !w.StartArray()) return false;
  for (const auto& y : years)
    if (!(w.StartObject() && json::Key(w, "financial_year") && json::String(w, y.Label) &&
          json::Key(w, "opening_value") && w.Double(y.OpeningValue) &&
          json::Key(w, "net_investment") && w.Double(y.NetInvestment) &&
          json::Key(w, "closing_value") && w.Double(y.ClosingValue) && json::Key(w, "gain") &&
          w.Double(y.Gain) && json::Key(w, "xirr") && number(w, y.XIRR) &&
          json::Key(w, "real_xirr") && number(w, y.RealXIRR) && json::Key(w, "benchmark_xirr") &&
          number(w, y.BenchmarkXIRR) && w.EndObject()))
      return false;
  return w.EndArray();
}

}  // namespace

bool WriteJSON(json::Writer& w, const OverviewReturns& r) {
  if (!w.StartObject() || !writeBenchmark(w, r.BenchmarkInfo) || !writeFigures(w, r.Headline))
    return false;
  if (!r.Timeline) return json::Key(w, "timeline") && w.Null() && w.EndObject();
  return writeTimeline(w, *r.Timeline, r.HasBenchmarkSeries) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const GainReturns& r) {
  if (!w.StartObject() || !writeBenchmark(w, r.BenchmarkInfo) || !json::Key(w, "accounts") ||
      !w.StartArray())
    return false;
  for (const auto& a : r.Accounts)
    if (!(w.StartObject() && json::Key(w, "account") && json::String(w, a.Account) &&
          writeFigures(w, a.Headline) && w.EndObject()))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const GroupReturns& r) {
  if (!w.StartObject() || !writeBenchmark(w, r.BenchmarkInfo) || !json::Key(w, "group"))
    return false;
  if (!r.Found) return w.Null() && w.EndObject();
  const Group& g = *r.Found;
  return w.StartObject() && json::Key(w, "account") && json::String(w, g.Account) &&
         writeFigures(w, g.Headline) && writeTimeline(w, g.Timeline, g.HasBenchmarkSeries) &&
         writeRolling(w, g.RollingXIRR) && writeYears(w, g.FinancialYears) && w.EndObject() &&
         w.EndObject();
}

}  // namespace movra::reports::returns
