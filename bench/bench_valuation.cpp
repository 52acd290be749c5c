// Valuation core over a generated 10-year journal of about 35,000 postings
// with daily fetched prices for eight funds: building the price cache, the
// daily running balance of all asset postings, and XIRR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

namespace {

using namespace movra;

constexpr int kFunds = 8;

struct Journal {
  std::filesystem::path dir;
  db::DB db;
  std::vector<Posting> assets;       // Assets:%, by date
  std::vector<Posting> investments;  // Assets:Equity:%, valued now
  size_t postings = 0;

  Journal() {
    std::string pattern = (std::filesystem::temp_directory_path() / "movra-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    config::LoadString("default_currency: INR\n");
    db = db::Database::Open((dir / "movra.db").string());
    model::posting::Migrate(*db);
    model::price::Migrate(*db);

    std::mt19937 rng(42);
    auto uniform = [&](double lo, double hi) {
      return std::uniform_real_distribution<>(lo, hi)(rng);
    };
    Time now = Time::Now();
    Time start = Time::Date(now.Year() - 10, now.Month(), 1);
    int days = int(std::chrono::duration_cast<std::chrono::days>(now - start).count());

    std::vector<double> nav(kFunds);
    for (int f = 0; f < kFunds; ++f) {
      std::vector<Price> prices;
      double v = uniform(10, 100);
      for (int d = 0; d < days; ++d) {
        v *= 1 + uniform(-0.01, 0.0106);
        Price p;
        p.Date = start.AddDate(0, 0, d);
        p.CommodityType = "mutualfund";
        p.CommodityID = std::to_string(100000 + f);
        p.CommodityName = "FUND" + std::to_string(f);
        p.Value = v;
        prices.push_back(p);
      }
      model::price::UpsertAll(*db, "mutualfund", prices[0].CommodityID, prices);
    }

    std::vector<Posting> all;
    int tx = 0;
    auto add = [&](Time date, std::string account, std::string commodity, double q, double a,
                   std::string payee) {
      Posting p;
      p.TransactionID = std::to_string(tx);
      p.Date = date;
      p.Payee = std::move(payee);
      p.Account = std::move(account);
      p.Commodity = std::move(commodity);
      p.Quantity = q;
      p.Amount = a;
      all.push_back(std::move(p));
    };
    std::vector<double> units(kFunds + 4);
    // Transactions in date order, so that sales follow the purchases they reduce.
    std::vector<int> txDays(17500);
    for (auto& d : txDays) d = int(rng() % unsigned(days));
    std::sort(txDays.begin(), txDays.end());
    for (int day : txDays) {
      Time date = start.AddDate(0, 0, day);
      ++tx;
      unsigned kind = rng() % 20;
      if (kind < 10) {
        double a = uniform(50, 3000);
        add(date, "Expenses:Food", "INR", a, a, "Shop");
        add(date, "Assets:Checking", "INR", -a, -a, "Shop");
      } else if (kind < 16) {
        int f = int(rng() % (kFunds + 4));  // the last four are journal-only stocks
        double unit = uniform(20, 200);
        double q = kind == 15 && units[f] > 10 ? -uniform(1, units[f] / 2) : uniform(1, 50);
        units[f] += q;
        std::string name = f < kFunds ? "FUND" + std::to_string(f) : "STOCK" + std::to_string(f);
        add(date, "Assets:Equity:" + name, name, q, q * unit, "Broker");
        add(date, "Assets:Checking", "INR", -q * unit, -q * unit, "Broker");
      } else if (kind < 18) {
        double a = uniform(100, 900);
        add(date, "Income:Interest:Bank", "INR", -a, -a, "Bank");
        add(date, "Assets:Debt:FD", "INR", a, a, "Bank");
      } else {
        double a = uniform(50000, 90000);
        add(date, "Income:Salary:Acme", "INR", -a, -a, "Acme");
        add(date, "Assets:Checking", "INR", a, a, "Acme");
      }
    }
    postings = all.size();
    model::posting::UpsertAll(*db, all);
    assets = query::Query::Init(*db).Like("Assets:%").All();
    investments =
        service::PopulateMarketPrice(*db, query::Query::Init(*db).Like("Assets:Equity:%").All());
  }
  ~Journal() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Journal& journal() {
  static Journal j;
  return j;
}

void BM_PriceCacheBuild(benchmark::State& state) {
  auto& j = journal();
  for (auto _ : state) {
    service::ClearPriceCache();
    benchmark::DoNotOptimize(service::LoadPriceCache(*j.db));
  }
  state.counters["postings"] = double(j.postings);
}
BENCHMARK(BM_PriceCacheBuild)->Unit(benchmark::kMillisecond);

void BM_InterestCacheBuild(benchmark::State& state) {
  auto& j = journal();
  for (auto _ : state) {
    service::ClearInterestCache();
    benchmark::DoNotOptimize(service::LoadInterestCache(*j.db));
  }
}
BENCHMARK(BM_InterestCacheBuild)->Unit(benchmark::kMillisecond);

void BM_GetMarketPrice(benchmark::State& state) {
  auto& j = journal();
  service::LoadPriceCache(*j.db);
  Time day = Time::Now().AddDate(-5, 0, 0);
  size_t i = 0;
  for (auto _ : state) {
    const Posting& p = j.investments[i++ % j.investments.size()];
    benchmark::DoNotOptimize(service::GetMarketPrice(*j.db, p, day));
  }
}
BENCHMARK(BM_GetMarketPrice);

void BM_RunningBalance(benchmark::State& state) {
  auto& j = journal();
  service::LoadPriceCache(*j.db);
  size_t points = 0;
  for (auto _ : state) {
    auto series = accounting::RunningBalance(*j.db, j.assets);
    points = series.size();
    benchmark::DoNotOptimize(series);
  }
  state.counters["postings"] = double(j.assets.size());
  state.counters["days"] = double(points);
}
BENCHMARK(BM_RunningBalance)->Unit(benchmark::kMillisecond);

void BM_XIRR(benchmark::State& state) {
  auto& j = journal();
  service::LoadInterestCache(*j.db);
  double rate = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rate = service::XIRR(*j.db, j.investments));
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
    flows.push_back({start.AddDate(0, 0, int(i * 3.65)), -a});
  }
  flows.push_back({start.AddDate(10, 0, 0), invested * 1.8});
  for (auto _ : state) benchmark::DoNotOptimize(service::SolveGrowthFactor(flows));
}
BENCHMARK(BM_SolveGrowthFactor1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
