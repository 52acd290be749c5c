// The overview, asset balance, gain, returns and liability reports over a generated
// journal of about 35,000 postings in 10 years (and twice that in 20 years,
// to see how they grow), in a temporary SQLite file with warm caches. Each
// benchmark computes the report and writes its JSON, as its route does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "json/json.h"
#include "model/cii/cii.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "query/query.h"
#include "reports/assets/balance.h"
#include "reports/gain.h"
#include "reports/liabilities/balance.h"
#include "reports/liabilities/interest.h"
#include "reports/liabilities/repayment.h"
#include "reports/overview.h"
#include "reports/returns.h"
#include "service/interest.h"
#include "service/price.h"
#include "store/store.h"
#include "support/generated.h"
#include "utils/calendar.h"

namespace {

using namespace movra;

constexpr int kFunds = 16;

// A household over `years` years ending today: salary and four purchases a day
// from Assets:Checking, weekly purchases into 16 funds with daily fetched
// prices (four of them sold out along the way), a journal-only stock, a
// deposit and a savings account earning interest, a home loan repaid
// monthly with its interest, and a car loan repaid in full.
class Journal {
 public:
  explicit Journal(int years) {
    model::posting::Migrate(*db_);
    model::price::Migrate(*db_);

    // A fixed seed gives the same draws on each run, but their order counts: one more uniform()
    // call shifts every value after it. The dates still move, as the journal ends today.
    std::mt19937_64 rnd(7);
    auto uniform = [&](double lo, double hi) {
      return std::uniform_real_distribution<>(lo, hi)(rnd);
    };
    Time now = Time::Now().UTC();
    Time today = Time::Date(now.Year(), now.Month(), now.Day());
    Time start = today.AddDate(-years, 0, 0);
    // Ten years make 3,652 or 3,653 days, depending on the leap days they hold. The loop below
    // includes both ends, so it covers one day more.
    int days = int(std::chrono::duration_cast<std::chrono::days>(today - start).count());

    std::vector<Posting> all;
    // A positive amount goes into the account, a negative one comes out of it. The ID is the
    // posting's position in `all`, so it differs even between the legs of one purchase.
    auto add = [&](const Time& d, const std::string& payee, const std::string& account,
                   const std::string& commodity, double quantity, double amount) {
      Posting p;
      p.TransactionID = std::to_string(all.size());
      p.Date = d;
      p.Payee = payee;
      p.Account = account;
      p.Commodity = commodity;
      p.Quantity = quantity;
      p.Amount = amount;
      all.push_back(std::move(p));
    };
    auto inr = [&](const Time& d, const std::string& payee, const std::string& account,
                   double amount) { add(d, payee, account, "INR", amount, amount); };

    std::vector<double> nav(kFunds);
    std::vector<double> units(kFunds);
    std::vector<std::vector<Price>> prices(kFunds);
    for (int f = 0; f < kFunds; ++f) nav[f] = uniform(10, 100);
    double stock = 500, homeloan = 5'000'000, carloan = 0;

    inr(start, "Opening", "Assets:Checking", 1'000'000);
    // A debt is a negative balance, so the repayments below post positive amounts here until it
    // reaches zero.
    inr(start, "Home loan", "Liabilities:Homeloan", -homeloan);
    inr(start, "Home loan", "Assets:House", homeloan);
    for (int i = 0; i <= days; ++i) {
      Time d = start.AddDate(0, 0, i);
      int dom = d.Day();
      for (int f = 0; f < kFunds; ++f) {
        // The factor averages 1.0003 a day, so prices wander but tend upwards, by roughly 11 to 12
        // percent a year.
        nav[f] *= 1 + uniform(-0.01, 0.0106);
        Price p;
        p.Date = d;
        p.CommodityType = "mutualfund";
        // FUND1 gets code 100001, the one the benchmark setting in store_ names; the two must stay
        // the same.
        p.CommodityID = std::to_string(100000 + f);
        p.CommodityName = fund(f);
        p.Value = nav[f];
        prices[f].push_back(std::move(p));
      }
      stock *= 1 + uniform(-0.012, 0.0125);
      if (dom == 1) {
        inr(d, "Salary", "Assets:Checking", 200000);
        inr(d, "Salary", "Income:Salary:Acme", -200000);
      }
      for (int k = 0; k < 4; ++k) {
        double spent = std::round(uniform(50, 2500) * 100) / 100;
        inr(d, "Shop", "Expenses:Food", spent);
        inr(d, "Shop", "Assets:Checking", -spent);
      }
      // Four days of each seven-day block buy one fund each, and the next block takes the next
      // four, so a fund comes round every 28 days. Day 23 is day 2 of block 3: (3 * 4 + 2) % 16 =
      // 14. Days 4 to 6 of a block give -1, no purchase.
      int f = i % 7 < 4 ? (i / 7 * 4 + i % 7) % kFunds : -1;
      // Funds 12 to 15 stop buying after a third of the time and are sold
      // out a month later.
      bool closed = f >= 12 && i > days / 3;
      if (f >= 0 && !closed) {
        double q = std::round(5000 / nav[f] * 1000) / 1000;
        // Adds the rounded quantity that is posted, so the sale below can close the position to
        // zero.
        units[f] += q;
        add(d, "SIP", account(f), fund(f), q, 5000);
        inr(d, "SIP", "Assets:Checking", -5000);
      }
      // Over 3,652 days the last purchases can fall on day 1,217 and the sale on day 1,247, at
      // that day's prices, which the fund loop above has already moved.
      if (i == days / 3 + 30)
        for (int g = 12; g < kFunds; ++g) {
          double amount = units[g] * nav[g];
          add(d, "Redeem", account(g), fund(g), -units[g], -amount);
          inr(d, "Redeem", "Assets:Checking", amount);
          units[g] = 0;
        }
      if (dom == 12) {
        add(d, "Broker", "Assets:Equity:Stock:ACME", "ACME", 5, 5 * stock);
        inr(d, "Broker", "Assets:Checking", -5 * stock);
      }
      if (i == 3) {
        inr(d, "FD", "Assets:Debt:FD", 300000);
        inr(d, "FD", "Assets:Checking", -300000);
      }
      // The i > 3 keeps day 0, also a multiple of 91, from paying interest before the deposit
      // exists; the first interest falls on day 91.
      if (i > 3 && i % 91 == 0) {
        inr(d, "FD interest", "Income:Interest:FD", -5000);
        inr(d, "FD interest", "Assets:Debt:FD", 5000);
      }
      // Day 28 exists in every month, so February is not left out.
      if (dom == 28) {
        inr(d, "Savings", "Assets:Checking:Savings", 10000);
        inr(d, "Savings", "Assets:Checking", -10000);
        inr(d, "Savings interest", "Assets:Checking:Savings", 150);
        inr(d, "Savings interest", "Income:Interest:Savings", -150);
      }
      // The first instalment on 5,000,000 is 35,000 interest and 25,000 principal, 60,000 in all;
      // as the balance falls, more goes to principal. The loan takes 126 instalments, so the
      // 10-year journal still owes money at its end and the 20-year one does not.
      if (dom == 15 && homeloan > 0) {
        double interest = std::round(homeloan * 0.0070 * 100) / 100;
        // For the last instalment min returns the balance itself, so the loan lands on exactly 0
        // and the homeloan > 0 test ends the repayments.
        double principal = std::min(homeloan, 60000 - interest);
        homeloan -= principal;
        inr(d, "EMI", "Liabilities:Homeloan", principal);
        inr(d, "EMI", "Expenses:Interest:Homeloan", interest);
        inr(d, "EMI", "Assets:Checking", -(principal + interest));
      }
      if (i == 400) {
        carloan = 600000;
        inr(d, "Car", "Liabilities:CarLoan", -carloan);
        inr(d, "Car", "Assets:Car", carloan);
      }
      if (i > 400 && dom == 20 && carloan > 0) {
        double interest = std::round(carloan * 0.008 * 100) / 100;
        // Here the principal is fixed: 600,000 / 25,000 gives 24 instalments, the first with 4,800
        // interest on top.
        double principal = std::min(carloan, 25000.0);
        carloan -= principal;
        inr(d, "Car EMI", "Liabilities:CarLoan", principal);
        inr(d, "Car EMI", "Expenses:Interest:CarLoan", interest);
        inr(d, "Car EMI", "Assets:Checking", -(principal + interest));
      }
    }
    for (int f = 0; f < kFunds; ++f)
      model::price::UpsertAll(*db_, "mutualfund", prices[f][0].CommodityID, prices[f]);
    model::posting::UpsertAll(*db_, all);
    postings_ = all.size();
    model::cii::Migrate(*db_);
    std::vector<model::cii::CII> ciis;
    // The index grows by 12 a year from 100 in 2001, so 2011 gets 220. The year label is the one
    // FY gives for 1 June.
    for (int y = 2001, index = 100; y <= today.Year(); ++y, index += 12)
      ciis.push_back({0, utils::FY(Time::Date(y, 6, 1)), uint64_t(index)});
    model::cii::UpsertAll(*db_, ciis);
  }

  store::Store& store() { return store_; }
  size_t postings() const { return postings_; }

 private:
  static std::string fund(int f) { return "FUND" + std::to_string(f); }
  static std::string account(int f) {
    return std::string(f % 3 == 0 ? "Assets:Debt:" : "Assets:Equity:") + fund(f);
  }

  // The order matters: db_ refers into temp_ and store_ is built on db_, so each must be declared
  // after what it uses; destruction then runs the other way.
  bench::TempDatabase temp_;
  db::DB& db_ = temp_.db;
  // FUND1, an equity fund, stands for the index the returns are compared with.
  store::Store store_{db_, config::Config::FromString(
                               "default_currency: INR\n"
                               "benchmark: {name: FUND1, type: mutualfund, code: \"100001\"}\n")};
  size_t postings_ = 0;
};

Journal& journal(int years) {
  static std::map<int, std::unique_ptr<Journal>> journals;
  auto& j = journals[years];
  // A new key starts as an empty pointer, so each length is generated once, on first use, and kept
  // for all later benchmarks and repetitions.
  if (!j) j = std::make_unique<Journal>(years);
  return *j;
}

// A report computes from the store's snapshot, taken once per request as a
// route does; the bare queries read the store's database.
template <class Compute>
auto request(Compute& compute, store::Store& store, const Time& now) {
  // The branch not taken is discarded at compile time, so one template serves both signatures: the
  // counting functions take a Store, the reports a Snapshot.
  if constexpr (std::is_invocable_v<Compute&, store::Store&, const Time&>)
    return compute(store, now);
  else
    return compute(*store.Current(), now);
}

template <class Compute>
void run(benchmark::State& state, Compute compute) {
  Journal& j = journal(int(state.range(0)));
  // Each journal has its own store; the first request builds its caches.
  Time now = Time::Now();
  request(compute, j.store(), now);
  size_t bytes = 0;
  for (auto _ : state) {
    auto report = request(compute, j.store(), now);
    std::string text;
    // WriteJSON is looked up through the type of the report, in that type's namespace, so the
    // overload for Count, declared further down, is found too.
    bool ok = json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, report); });
    if (!ok) state.SkipWithError("JSON refused a value");
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["postings"] = double(j.postings());
  state.counters["json_bytes"] = double(bytes);
}

// The posting selections the reports start from, alone: the floor under each
// report, spent in the shared posting query.
struct Count {
  // Wraps the number in a type of its own so that run() can write it as JSON like a report.
  size_t postings;
};
bool WriteJSON(json::Writer& w, const Count& c) { return w.Uint64(c.postings); }
Count assetsAndLiabilities(store::Store& store, const Time&) {
  // All() fetches the postings before they are counted, so the timing covers loading them and not
  // just an SQL count.
  return {query::Query::Init(store.db()).Like("Assets:%").OrLike("Liabilities:%").All().size()};
}
Count assets(store::Store& store, const Time&) {
  return {query::Query::Init(store.db()).Like("Assets:%").All().size()};
}
Count assetsButChecking(store::Store& store, const Time&) {
  // Without a % the pattern means that one account, so Assets:Checking:Savings still counts.
  return {query::Query::Init(store.db()).Like("Assets:%").NotLike("Assets:Checking").All().size()};
}
Count liabilities(store::Store& store, const Time&) {
  return {query::Query::Init(store.db()).Like("Liabilities:%").All().size()};
}

void BM_QueryAssetsAndLiabilities(benchmark::State& s) { run(s, assetsAndLiabilities); }
void BM_QueryAssets(benchmark::State& s) { run(s, assets); }
void BM_QueryAssetsButChecking(benchmark::State& s) { run(s, assetsButChecking); }
void BM_QueryLiabilities(benchmark::State& s) { run(s, liabilities); }
void BM_Overview(benchmark::State& s) { run(s, reports::GetOverview); }
void BM_AssetBalance(benchmark::State& s) { run(s, reports::assets::GetBalance); }
void BM_Gain(benchmark::State& s) { run(s, reports::GetGain); }
void BM_ReturnsOverview(benchmark::State& s) { run(s, reports::returns::GetOverviewReturns); }
void BM_ReturnsGain(benchmark::State& s) { run(s, reports::returns::GetGainReturns); }
// The largest group: every equity fund and the stock, rolling and yearly.
void BM_ReturnsGroup(benchmark::State& s) {
  // Fixes the group argument so the call has the two parameters that request() passes.
  run(s, [](const snapshot::Snapshot& snapshot, const Time& now) {
    return reports::returns::GetGroupReturns(snapshot, "Assets:Equity", now);
  });
}
void BM_LiabilityBalance(benchmark::State& s) { run(s, reports::liabilities::GetBalance); }
void BM_LiabilityInterest(benchmark::State& s) { run(s, reports::liabilities::GetInterest); }
void BM_LiabilityRepayment(benchmark::State& s) { run(s, reports::liabilities::GetRepayment); }

// Both lengths run nine times each, for at least 0.3 seconds a time, and only the aggregates, such
// as mean and median, are reported. Each use supplies the closing semicolon.
#define REPORT_BENCHMARK(name)        \
  BENCHMARK(name)                     \
      ->Arg(10)                       \
      ->Arg(20)                       \
      ->Unit(benchmark::kMillisecond) \
      ->Repetitions(9)                \
      ->ReportAggregatesOnly(true)    \
      ->MinTime(0.3)

REPORT_BENCHMARK(BM_QueryAssetsAndLiabilities);
REPORT_BENCHMARK(BM_QueryAssets);
REPORT_BENCHMARK(BM_QueryAssetsButChecking);
REPORT_BENCHMARK(BM_QueryLiabilities);
REPORT_BENCHMARK(BM_Overview);
REPORT_BENCHMARK(BM_AssetBalance);
REPORT_BENCHMARK(BM_Gain);
REPORT_BENCHMARK(BM_ReturnsOverview);
REPORT_BENCHMARK(BM_ReturnsGain);
REPORT_BENCHMARK(BM_ReturnsGroup);
REPORT_BENCHMARK(BM_LiabilityBalance);
REPORT_BENCHMARK(BM_LiabilityInterest);
REPORT_BENCHMARK(BM_LiabilityRepayment);

}  // namespace

BENCHMARK_MAIN();
