#include "reports/returns.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "utils/calendar.h"

namespace movra::reports::returns {
namespace {

using service::CashFlow;

// Rounds down, not towards zero: six hours before `from` gives -1, so a moment before the first
// day can't pass for index 0.
int64_t daysBetween(const Time& from, const Time& to) {
  return std::chrono::floor<std::chrono::days>(to - from).count();
}

constexpr std::string_view kNoIndex = "no_index", kNoBenchmark = "no_benchmark",
                           kNoBenchmarkPrice = "no_benchmark_price";

Figure missing(std::string_view reason) { return {std::nullopt, reason}; }

// (growth factor - 1) in percent, over a year or over a period of so many days.
Figure rate(const std::vector<CashFlow>& flows, double periodDays = service::kYearDays) {
  service::GrowthFactor x = service::SolveFlows(flows, periodDays);
  if (x.Status != service::RateStatus::Found) return missing(service::RateStatusName(x.Status));
  return {(x.Factor - 1) * 100, {}};
}

// Deflation by the cost inflation index of a day's financial year. A year
// after the last one published keeps the last index, a year before the
// first the first. Amounts are restated in money of the latest index, which
// keeps them near their nominal size (the solver's tolerance is absolute).
class Deflator {
 public:
  explicit Deflator(const std::vector<model::cii::CII>& rows) {
    for (const auto& c : rows) {
      // Rows with an unreadable year or an index of 0 or less are dropped, so Factor never divides
      // by zero. A later row for the same year replaces the earlier one.
      std::optional<int> year = utils::FYStartYear(c.FinancialYear);
      if (year && c.CostInflationIndex > 0) byYear_[*year] = double(c.CostInflationIndex);
    }
  }

  bool empty() const { return byYear_.empty(); }

  // Which years took the last index: those after it, up to now's.
  std::optional<IndexYears> Years(const Time& now) const {
    if (byYear_.empty()) return std::nullopt;
    IndexYears y;
    // As FYHuman writes them, with the second year in two digits (2001 - 02).
    auto label = [](int year) { return fmt::format("{} - {:02}", year, (year + 1) % 100); };
    y.FirstPublished = label(byYear_.begin()->first);
    y.LastPublished = label(byYear_.rbegin()->first);
    int current = utils::BeginningOfFinancialYear(now).Year();
    for (int year = byYear_.rbegin()->first + 1; year <= current; ++year)
      y.Carried.push_back(label(year));
    return y;
  }

  // What one unit of money of the day is worth in money of the latest index.
  double Factor(const Time& date) const {
    // The entry before the first later year is the one in force, which also bridges gaps. With 100
    // for 2020 and 110 for 2022, a day in the year starting 2021 uses 100 and gives 1.1; one in
    // 2025 uses 110 and gives 1. The table must not be empty, so callers check empty() first.
    auto it = byYear_.upper_bound(utils::BeginningOfFinancialYear(date).Year());
    double index = it == byYear_.begin() ? it->second : std::prev(it)->second;
    return byYear_.rbegin()->second / index;
  }

  // Takes its own copy, so the caller's flows stay nominal and can be used again.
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
    // Zero prices are left out because flow amounts are divided by what At returns. The order must
    // be ascending for the binary search there and the cursor in Carried.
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
    // Finds the first price after the day and steps back one. With prices on the 1st and the 5th,
    // the 4th gets the first price and the 5th the second; a day before the 1st gets none.
    auto it = std::upper_bound(prices_.begin(), prices_.end(), day,
                               [](const Time& d, const auto& p) { return d < p.first; });
    if (it == prices_.begin()) return std::nullopt;
    return std::prev(it)->second;
  }

  // The same for days asked in ascending order, carried by a cursor.
  std::optional<double> Carried(const Time& day, size_t& next) const {
    while (next < prices_.size() && prices_[next].first <= day) ++next;
    // `next` counts the prices dated up to the day. The caller starts it at 0 and keeps it between
    // calls; going back to an earlier day would still return the later price.
    if (next == 0) return std::nullopt;
    return prices_[next - 1].second;
  }

 private:
  std::vector<std::pair<Time, double>> prices_;
};

// What one request reads once.
struct Context {
  const snapshot::Snapshot& snapshot;
  Time now;
  std::shared_ptr<const service::PriceCache> prices = snapshot.prices;
  std::shared_ptr<const service::InterestCache> interest = snapshot.interest;
  std::optional<Benchmark> info;
  BenchmarkPrices benchmark{nullptr};
  Deflator deflator{snapshot.ciis};

  Context(const snapshot::Snapshot& s, const Time& n) : snapshot(s), now(n) {
    const auto& configured = snapshot.config.Benchmark();
    if (!configured) return;
    // A benchmark that is one of the commodities shares its prices, stored
    // under the name of the last entry with its type and code; any other has
    // its own, apart from the commodities'.
    std::optional<std::string> held;
    for (const auto& c : snapshot.config.Commodities())
      if (c.Type == configured->Type && c.Code == configured->Code) held = c.Name;
    benchmark = BenchmarkPrices(held ? prices->Find(*held)
                                     : prices->FindBenchmark(model::price::BenchmarkID(
                                           config::Name(*configured->Type), configured->Code)));
    info = Benchmark{configured->Name, benchmark.First()};
  }
};

// The flows mirrored in benchmark units, in the order XIRRFlows gives them
// (latest first, the closing flow last): purchases buy units at the day's
// price and redemptions sell them, never more than are held, so that the
// benchmark runs out rather than going short. What is left is valued on
// `close`, which also dates the closing flow. None where a flow predates
// every price.
struct Mirrored {
  std::vector<CashFlow> flows;
  std::optional<Time> exhausted;  // the first redemption cut to the units held
};

// A redemption within this share of the units held sells all of them.
constexpr double kUnitsSlack = 1e-9;

std::optional<Mirrored> mirror(const Context& c, std::vector<CashFlow> flows, const Time& close) {
  if (c.benchmark.empty()) return std::nullopt;
  Mirrored m;
  double units = 0;
  for (size_t i = flows.size() - 1; i-- > 0;) {
    CashFlow& f = flows[i];
    if (f.Amount == 0) continue;
    auto price = c.benchmark.At(f.Date);
    if (!price) return std::nullopt;
    if (f.Amount < 0) {
      units += -f.Amount / *price;
      continue;
    }
    double sold = f.Amount / *price;
    if (sold > units * (1 + kUnitsSlack)) {
      if (!m.exhausted) m.exhausted = f.Date;
      f.Amount = units * *price;
    }
    units = std::max(0.0, units - sold);
  }
  auto price = c.benchmark.At(close);
  if (!price) return std::nullopt;
  flows.back() = {close, units * *price};
  m.flows = std::move(flows);
  return m;
}

// Holdings worth less than this are wound up, as the overview series has it.
constexpr double kWoundUp = 0.01;

Figures headline(const Context& c, const std::vector<Posting>& postings) {
  Figures f;
  auto flows = service::XIRRFlows(*c.interest, postings, c.now);
  service::Rate nominal = service::XIRRRate(flows);
  f.XIRRStatus = nominal.Status;
  f.XIRR = nominal.Found() ? Figure{nominal.Percent, {}}
                           : missing(service::RateStatusName(nominal.Status));
  f.RealXIRR = c.deflator.empty() ? missing(kNoIndex) : rate(c.deflator.Deflate(flows));
  if (!c.info) {
    f.BenchmarkXIRR = f.BenchmarkRealXIRR = missing(kNoBenchmark);
    return f;
  }
  // A group wound up before now compares with the benchmark sold on its last day.
  Time close = c.now;
  if (flows.size() > 1 && std::fabs(flows.back().Amount) < kWoundUp && flows.front().Date < c.now)
    close = flows.front().Date;
  auto m = mirror(c, std::move(flows), close);
  if (!m) {
    f.BenchmarkXIRR = f.BenchmarkRealXIRR = missing(kNoBenchmarkPrice);
    return f;
  }
  f.BenchmarkExhausted = m->exhausted;
  f.BenchmarkXIRR = rate(m->flows);
  f.BenchmarkRealXIRR = c.deflator.empty() ? missing(kNoIndex) : rate(c.deflator.Deflate(m->flows));
  return f;
}

// A group's days as the overview series holds them, with each day's money
// put in (interest aside), and the values each day carries forward.
struct Series {
  std::vector<Time> days;
  std::vector<double> net, value, flow;
  // Empty without a benchmark price on every flow day: the value of the
  // mirrored units and the money they took in or gave out (a redemption
  // cut to the units held).
  std::vector<double> bench, benchFlow;
  std::string_view noBench;    // why bench is empty
  std::vector<double> factor;  // the deflator's per day; empty without one
};

Series series(const Context& c, const std::vector<Posting>& postings) {
  Series s;
  auto timeline = ComputeOverviewTimeline(c.snapshot, postings, c.now);
  if (!timeline || timeline->empty()) return s;
  size_t n = timeline->size();
  for (const auto& o : *timeline) {
    s.days.push_back(o.Date);
    s.net.push_back(o.InvestmentAmount - o.WithdrawalAmount);
    s.value.push_back(o.InvestmentAmount - o.WithdrawalAmount + o.GainAmount);
  }
  s.flow.assign(n, 0);
  s.benchFlow.assign(n, 0);
  std::vector<double> unitsAt(n, 0);
  std::vector<char> traded(n, 0);
  bool priced = !c.benchmark.empty();
  s.noBench = c.info ? kNoBenchmarkPrice : kNoBenchmark;
  double units = 0;
  const Time first = s.days.front();
  for (const auto& p : postings) {
    int64_t i = daysBetween(first, p.Date);
    if (i >= int64_t(n)) break;
    if (p.Amount == 0 || service::IsInterest(*c.interest, p)) continue;
    s.flow[size_t(i)] += p.Amount;
    if (!priced) continue;
    auto price = c.benchmark.At(p.Date);
    if (!price) {
      priced = false;
      continue;
    }
    double bought = p.Amount / *price;
    if (-bought > units * (1 + kUnitsSlack)) bought = -units;
    units = std::max(0.0, units + bought);
    s.benchFlow[size_t(i)] += bought * *price;
    unitsAt[size_t(i)] = units;
    traded[size_t(i)] = 1;
  }
  if (priced) {
    s.bench.resize(n);
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!traded[i] && i > 0) unitsAt[i] = unitsAt[i - 1];
      s.bench[i] = unitsAt[i] * c.benchmark.Carried(s.days[i], next).value_or(0);
    }
  } else {
    s.benchFlow.clear();
  }
  if (!c.deflator.empty()) {
    s.factor.reserve(n);
    for (const Time& d : s.days) s.factor.push_back(c.deflator.Factor(d));
  }
  return s;
}

// The flows from the value at the end of day `open` (no opening flow when
// it is negative) through the money put in on the days after it to the
// value at the end of day `close`, optionally deflated.
std::vector<CashFlow> window(const Series& s, const std::vector<double>& value,
                             const std::vector<double>& flow, int64_t open, size_t close,
                             bool real) {
  std::vector<CashFlow> flows;
  auto add = [&](size_t day, double amount) {
    flows.push_back({s.days[day], real ? amount * s.factor[day] : amount});
  };
  if (open >= 0 && value[size_t(open)] != 0) add(size_t(open), -value[size_t(open)]);
  for (size_t i = size_t(open + 1); i <= close; ++i)
    if (flow[i] != 0) add(i, -flow[i]);
  add(close, value[close]);
  return flows;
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
      r.XIRR[k] = rate(window(s, s.value, s.flow, open, i, false));
      r.RealXIRR[k] =
          s.factor.empty() ? missing(kNoIndex) : rate(window(s, s.value, s.flow, open, i, true));
    }
    if (any) out.push_back(r);
  }
  return out;
}

// A year's rate and its return over the period from the same flows.
void yearRates(const std::vector<CashFlow>& flows, int64_t days, Figure& annual, Figure& period) {
  annual = rate(flows);
  period = rate(flows, double(std::max<int64_t>(days, 1)));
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
    auto flows = window(s, s.value, s.flow, open, close, false);
    y.Days = daysBetween(s.days[size_t(std::max<int64_t>(open, 0))], s.days[close]);
    yearRates(flows, y.Days, y.XIRR, y.Return);
    if (s.factor.empty())
      y.RealXIRR = y.RealReturn = missing(kNoIndex);
    else
      yearRates(window(s, s.value, s.flow, open, close, true), y.Days, y.RealXIRR, y.RealReturn);
    if (s.bench.empty())
      y.BenchmarkXIRR = y.BenchmarkReturn = missing(s.noBench);
    else
      yearRates(window(s, s.bench, s.benchFlow, open, close, false), y.Days, y.BenchmarkXIRR,
                y.BenchmarkReturn);
    out.push_back(std::move(y));
  }
  return out;
}

// Without a benchmark series the points carry 0, so HasBenchmarkSeries has to go with them to tell
// that from a real zero.
std::vector<Point> points(const Series& s) {
  std::vector<Point> out;
  out.reserve(s.days.size());
  for (size_t i = 0; i < s.days.size(); ++i)
    out.push_back({s.days[i], s.net[i], s.value[i], s.bench.empty() ? 0 : s.bench[i]});
  return out;
}

// Used for both the gain postings and the account list, so the two start from the same selection.
constexpr std::string_view kGainPrefix = "Assets:", kGainExcluded = "Assets:Checking";

std::vector<Posting> gainPostings(const snapshot::Snapshot& snapshot, const Time& now) {
  return service::PopulateMarketPrice(
      *snapshot.prices,
      service::Select(snapshot.postings->postings,
                      {.Prefixes = {kGainPrefix}, .Excluded = {kGainExcluded}}),
      now);
}

}  // namespace

OverviewReturns GetOverviewReturns(const snapshot::Snapshot& snapshot, const Time& now) {
  Context c(snapshot, now);
  auto postings = service::PopulateMarketPrice(
      *snapshot.prices,
      service::Select(snapshot.postings->postings,
                      {{"Assets:", "Liabilities:"}, {"Assets:Checking"}}),
      now);
  OverviewReturns r;
  r.BenchmarkInfo = c.info;
  r.Index = c.deflator.Years(now);
  r.Headline = headline(c, postings);
  Series s = series(c, postings);
  if (!s.days.empty()) {
    r.Timeline = points(s);
    r.HasBenchmarkSeries = !s.bench.empty();
  }
  return r;
}

GainReturns GetGainReturns(const snapshot::Snapshot& snapshot, const Time& now) {
  Context c(snapshot, now);
  std::map<std::string, std::vector<Posting>> byAccount;
  for (auto& p : gainPostings(snapshot, now)) byAccount[p.Account].push_back(std::move(p));
  GainReturns r;
  r.BenchmarkInfo = c.info;
  r.Index = c.deflator.Years(now);
  for (const auto& [account, own] : byAccount) r.Accounts.push_back({account, headline(c, own)});
  return r;
}

std::vector<std::string> GainAccounts(const snapshot::Snapshot& snapshot) {
  std::vector<std::string> accounts;
  for (const auto& account : snapshot.postings->accounts)
    if (service::AccountLikePrefix(account, kGainPrefix) &&
        !service::AccountLikeEqual(account, kGainExcluded))
      accounts.push_back(account);
  return accounts;
}

GroupReturns GetGroupReturns(const snapshot::Snapshot& snapshot, const std::string& account,
                             const Time& now) {
  Context c(snapshot, now);
  GroupReturns r;
  r.BenchmarkInfo = c.info;
  r.Index = c.deflator.Years(now);
  std::vector<Posting> own;
  for (auto& p : gainPostings(snapshot, now))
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

// Each figure's value (null where not found); the reasons of those not
// found follow in one object, keyed by the figures' names.
class FigureWriter {
 public:
  explicit FigureWriter(json::Writer& w) : w_(w) {}

  bool Write(std::string_view key, const Figure& f) {
    if (!f.Percent) reasons_.emplace(key, f.Reason);
    return json::Key(w_, key) && (f.Percent ? w_.Double(*f.Percent) : w_.Null());
  }
  bool Write(std::string_view key, const std::optional<Figure>& f) {
    if (!f) return json::Key(w_, key) && w_.Null();
    return Write(key, *f);
  }

  bool Reasons() {
    if (!json::Key(w_, "reasons") || !w_.StartObject()) return false;
    for (const auto& [key, reason] : reasons_)
      if (!json::Key(w_, key) || !json::String(w_, reason)) return false;
    reasons_.clear();
    return w_.EndObject();
  }

 private:
  json::Writer& w_;
  std::map<std::string, std::string_view> reasons_;
};

bool writeBenchmark(json::Writer& w, const std::optional<Benchmark>& b) {
  if (!json::Key(w, "benchmark")) return false;
  if (!b) return w.Null();
  return w.StartObject() && json::Key(w, "name") && json::String(w, b->Name) &&
         json::Key(w, "first_price_date") &&
         (b->FirstPrice ? json::Time(w, *b->FirstPrice) : w.Null()) && w.EndObject();
}

bool writeIndex(json::Writer& w, const std::optional<IndexYears>& y) {
  if (!json::Key(w, "cost_inflation_index")) return false;
  if (!y) return w.Null();
  if (!w.StartObject() || !json::Key(w, "first_published") || !json::String(w, y->FirstPublished) ||
      !json::Key(w, "last_published") || !json::String(w, y->LastPublished) ||
      !json::Key(w, "carried") || !w.StartArray())
    return false;
  for (const auto& year : y->Carried)
    if (!json::String(w, year)) return false;
  return w.EndArray() && w.EndObject();
}

bool writeHeader(json::Writer& w, const std::optional<Benchmark>& b,
                 const std::optional<IndexYears>& y) {
  return w.StartObject() && writeBenchmark(w, b) && writeIndex(w, y);
}

// The members of the figures, inside an object. The difference needs both
// rates; without one it takes the reason of the first missing.
bool writeFigures(json::Writer& w, const Figures& f) {
  Figure difference;
  if (f.XIRR.Percent && f.BenchmarkXIRR.Percent)
    difference.Percent = *f.XIRR.Percent - *f.BenchmarkXIRR.Percent;
  else
    difference.Reason = f.XIRR.Percent ? f.BenchmarkXIRR.Reason : f.XIRR.Reason;
  FigureWriter figures(w);
  return figures.Write("xirr", f.XIRR) && json::Key(w, "rate_status") &&
         json::String(w, service::RateStatusName(f.XIRRStatus)) &&
         figures.Write("real_xirr", f.RealXIRR) &&
         figures.Write("benchmark_xirr", f.BenchmarkXIRR) &&
         figures.Write("benchmark_real_xirr", f.BenchmarkRealXIRR) &&
         figures.Write("difference", difference) && figures.Reasons() &&
         json::Key(w, "benchmark_exhausted_date") &&
         (f.BenchmarkExhausted ? json::Time(w, *f.BenchmarkExhausted) : w.Null());
}

bool writeTimeline(json::Writer& w, const std::vector<Point>& timeline, bool benchmark) {
  if (!json::Key(w, "timeline") || !w.StartArray()) return false;
  json::PointWriter points;
  for (const auto& p : timeline) {
    // The benchmark key is left out altogether without a series, so the placeholder zeros from
    // points() don't reach the output.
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
  FigureWriter figures(w);
  for (const auto& r : rows) {
    if (!w.StartObject() || !json::Key(w, "date") || !json::Time(w, r.Date)) return false;
    for (size_t k = 0; k < kRollingYears.size(); ++k) {
      std::string years = std::to_string(kRollingYears[k]) + "y";
      if (!figures.Write("xirr_" + years, r.XIRR[k]) ||
          !figures.Write("real_xirr_" + years, r.RealXIRR[k]))
        return false;
    }
    if (!figures.Reasons() || !w.EndObject()) return false;
  }
  return w.EndArray();
}

// A financial year of a year or more is annualised; a shorter one shows its
// return over the period.
constexpr int64_t kFullYearDays = 364;  // 1 April to 31 March

bool writeYears(json::Writer& w, const std::vector<FinancialYear>& years) {
  if (!json::Key(w, "financial_years") || !w.StartArray()) return false;
  FigureWriter figures(w);
  for (const auto& y : years)
    if (!(w.StartObject() && json::Key(w, "financial_year") && json::String(w, y.Label) &&
          json::Key(w, "opening_value") && w.Double(y.OpeningValue) &&
          json::Key(w, "net_investment") && w.Double(y.NetInvestment) &&
          json::Key(w, "closing_value") && w.Double(y.ClosingValue) && json::Key(w, "gain") &&
          w.Double(y.Gain) && figures.Write("xirr", y.XIRR) &&
          figures.Write("real_xirr", y.RealXIRR) &&
          figures.Write("benchmark_xirr", y.BenchmarkXIRR) && json::Key(w, "days") &&
          w.Int64(y.Days) && json::Key(w, "annualised") && w.Bool(y.Days >= kFullYearDays) &&
          figures.Write("period_return", y.Return) &&
          figures.Write("real_period_return", y.RealReturn) &&
          figures.Write("benchmark_period_return", y.BenchmarkReturn) && figures.Reasons() &&
          w.EndObject()))
      return false;
  return w.EndArray();
}

}  // namespace

bool WriteJSON(json::Writer& w, const OverviewReturns& r) {
  if (!writeHeader(w, r.BenchmarkInfo, r.Index) || !writeFigures(w, r.Headline)) return false;
  if (!r.Timeline) return json::Key(w, "timeline") && w.Null() && w.EndObject();
  return writeTimeline(w, *r.Timeline, r.HasBenchmarkSeries) && w.EndObject();
}

OverviewFigures GetOverviewFigures(const snapshot::Snapshot& snapshot, const Time& now) {
  return {GetOverviewReturns(snapshot, now)};
}

bool WriteJSON(json::Writer& w, const OverviewFigures& f) {
  const OverviewReturns& r = f.Returns;
  return writeHeader(w, r.BenchmarkInfo, r.Index) && writeFigures(w, r.Headline) &&
         json::Key(w, "has_timeline") && w.Bool(r.Timeline && !r.Timeline->empty()) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const GainReturns& r) {
  if (!writeHeader(w, r.BenchmarkInfo, r.Index) || !json::Key(w, "accounts") || !w.StartArray())
    return false;
  for (const auto& a : r.Accounts)
    if (!(w.StartObject() && json::Key(w, "account") && json::String(w, a.Account) &&
          writeFigures(w, a.Headline) && w.EndObject()))
      return false;
  return w.EndArray() && w.EndObject();
}

bool WriteJSON(json::Writer& w, const GroupReturns& r) {
  if (!writeHeader(w, r.BenchmarkInfo, r.Index) || !json::Key(w, "group")) return false;
  if (!r.Found) return w.Null() && w.EndObject();
  const Group& g = *r.Found;
  return w.StartObject() && json::Key(w, "account") && json::String(w, g.Account) &&
         writeFigures(w, g.Headline) && writeTimeline(w, g.Timeline, g.HasBenchmarkSeries) &&
         writeRolling(w, g.RollingXIRR) && writeYears(w, g.FinancialYears) && w.EndObject() &&
         w.EndObject();
}

}  // namespace movra::reports::returns
