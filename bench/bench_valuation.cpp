// Valuation core over a generated 10-year journal of about 35,000 postings
// with daily fetched prices for eight funds: building the price cache, the
// daily running balance of all asset postings, and XIRR.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "accounting/accounting.h"
#include "config/config.h"
#include "db/db.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "query/query.h"
#include "service/interest.h"
#include "service/price.h"
#include "service/xirr.h"
#include "store/store.h"
#include "support/generated.h"

namespace {

using namespace movra;

// Prepares one shared journal with fund prices and postings, then times the steps that valuation
// is made of. The constructor reads two lists back from the database, the asset postings for the
// running balance and the equity postings, valued now, for price lookups and XIRR. Benchmarks that
// build a cache reset it in each iteration, while those that use a cache load it before their
// loop. The last benchmark needs no journal and gives the solver cash flows of its own.
constexpr int kFunds = 8;

struct Journal {
  bench::TempDatabase temp;
  db::DB& db = temp.db;
  // Comes after db, since members are built in the order they are declared and the store needs the
  // bound reference.
  store::Store store{db, config::Config::FromString("default_currency: INR\n")};
  std::vector<Posting> assets;       // Assets:%, by date
  std::vector<Posting> investments;  // Assets:Equity:%, valued now
  size_t postings = 0;

  Journal() {
    model::posting::Migrate(*db);
    model::price::Migrate(*db);

    std::mt19937 rng(42);
    auto uniform = [&](double lo, double hi) { return bench::Uniform(rng, lo, hi); };
    bench::Span span = bench::YearsToNow(10);
    for (int f = 0; f < kFunds; ++f) {
      std::string code = std::to_string(100000 + f);
      model::price::UpsertAll(*db, "mutualfund", code,
                              bench::FundPrices(rng, span, code, "FUND" + std::to_string(f)));
    }

    bench::PostingLog book;
    std::vector<double> units(kFunds + 4);
    for (int day : bench::SortedDays(rng, 17500, span.days)) {
      Time date = span.start.AddDate(0, 0, day);
      book.Next();
      unsigned kind = rng() % 20;
      if (kind < 10) {
        double a = uniform(50, 3000);
        book.Add(date, "Expenses:Food", "INR", a, a, "Shop");
        book.Add(date, "Assets:Checking", "INR", -a, -a, "Shop");
      } else if (kind < 16) {
        int f = int(rng() % (kFunds + 4));  // the last four are journal-only stocks
        double unit = uniform(20, 200);
        double q = kind == 15 && units[f] > 10 ? -uniform(1, units[f] / 2) : uniform(1, 50);
        units[f] += q;
        std::string name = f < kFunds ? "FUND" + std::to_string(f) : "STOCK" + std::to_string(f);
        book.Add(date, "Assets:Equity:" + name, name, q, q * unit, "Broker");
        book.Add(date, "Assets:Checking", "INR", -q * unit, -q * unit, "Broker");
      } else if (kind < 18) {
        double a = uniform(100, 900);
        book.Add(date, "Income:Interest:Bank", "INR", -a, -a, "Bank");
        book.Add(date, "Assets:Debt:FD", "INR", a, a, "Bank");
      } else {
        double a = uniform(50000, 90000);
        book.Add(date, "Income:Salary:Acme", "INR", -a, -a, "Acme");
        book.Add(date, "Assets:Checking", "INR", a, a, "Acme");
      }
    }
    postings = book.all.size();
    model::posting::UpsertAll(*db, book.all);
    assets = query::Query::Init(*db).Like("Assets:%").All();
    investments = service::PopulateMarketPrice(
        *store.Current()->prices, query::Query::Init(*db).Like("Assets:Equity:%").All(),
        Time::Now());
  }
};

Journal& journal() {
  static Journal j;
  return j;
}

void BM_PriceCacheBuild(benchmark::State& state) {
  auto& j = journal();
  for (auto _ : state) {
    j.store.ResetCaches();
    benchmark::DoNotOptimize(j.store.Current());
  }
  state.counters["postings"] = double(j.postings);
}
BENCHMARK(BM_PriceCacheBuild)->Unit(benchmark::kMillisecond);

void BM_InterestCacheBuild(benchmark::State& state) {
  auto& j = journal();
  for (auto _ : state) {
    j.store.ResetCaches();
    benchmark::DoNotOptimize(j.store.Current());
  }
}
BENCHMARK(BM_InterestCacheBuild)->Unit(benchmark::kMillisecond);

void BM_GetMarketPrice(benchmark::State& state) {
  auto& j = journal();
  auto prices = j.store.Current()->prices;
  Time day = Time::Now().AddDate(-5, 0, 0);
  size_t i = 0;
  for (auto _ : state) {
    const Posting& p = j.investments[i++ % j.investments.size()];
    benchmark::DoNotOptimize(service::GetMarketPrice(*prices, p, day));
  }
}
BENCHMARK(BM_GetMarketPrice);

void BM_RunningBalance(benchmark::State& state) {
  auto& j = journal();
  auto prices = j.store.Current()->prices;
  size_t points = 0;
  Time now = Time::Now();
  for (auto _ : state) {
    auto series = accounting::RunningBalance(*prices, j.assets, now);
    points = series.size();
    benchmark::DoNotOptimize(series);
  }
  state.counters["postings"] = double(j.assets.size());
  state.counters["days"] = double(points);
}
BENCHMARK(BM_RunningBalance)->Unit(benchmark::kMillisecond);

void BM_XIRR(benchmark::State& state) {
  auto& j = journal();
  auto interest = j.store.Current()->interest;
  double rate = 0;
  Time now = Time::Now();
  for (auto _ : state)
    benchmark::DoNotOptimize(rate = service::XIRR(*interest, j.investments, now));
  state.counters["flows"] = double(j.investments.size());
  state.counters["xirr"] = rate;
}
BENCHMARK(BM_XIRR)->Unit(benchmark::kMicrosecond);

// The solver alone on 1000 flows of distinct days over ten years.
void BM_SolveGrowthFactor1000(benchmark::State& state) {
  std::mt19937 rng(7);
  Time start = Time::Date(2014, 1, 1);
  std::vector<service::CashFlow> flows;
  double invested = 0;
  for (int i = 0; i < 999; ++i) {
    double a = std::uniform_real_distribution<>(1000, 50000)(rng);
    invested += a;
    // Steps of 3.65 days cut to whole days are still distinct: i = 1 gives day 3, i = 2 day 7 and
    // i = 998 day 3642. Money paid in is negative.
    flows.push_back({start.AddDate(0, 0, int(i * 3.65)), -a});
  }
  // The one positive flow, on day 3652 and so after all the others. Payments in followed by a
  // larger sum out guarantee a growth factor above 1 for the solver to find.
  flows.push_back({start.AddDate(10, 0, 0), invested * 1.8});
  for (auto _ : state) benchmark::DoNotOptimize(service::SolveGrowthFactor(flows));
}
BENCHMARK(BM_SolveGrowthFactor1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
