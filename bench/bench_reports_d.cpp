// The allocation, portfolio-allocation and retirement reports over a
// generated journal in a temporary SQLite file, warm caches: a 10-year
// journal of about 35,000 postings, the same span with twice the postings,
// and the same postings over twice the span. Each benchmark computes the
// report and writes its JSON, as the route does; "MB/s" is the size of the
// answer over the time taken.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "model/portfolio/portfolio.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "reports/allocation.h"
#include "reports/portfolio_allocation.h"
#include "reports/retirement/progress.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"
#include "store/store.h"
#include "support/generated.h"

namespace {

using namespace movra;

// Builds up to three journals of different size and length and times the reports over them. A
// journal holds fund prices, the holdings inside each fund and postings, and its config ties a
// fund's commodity name to the code under which prices and holdings are stored. journal() makes a
// journal when it is first asked for, keeps it until exit, and loads the price cache before
// handing it over, so timed loops start warm. The route benchmarks go through runRoute, while
// others time computing, writing, compressing and the refilling of caches alone.
constexpr int kFunds = 8;
// Stocks take the indexes after the funds, 8 to 11. They get no rows in the price table, so the
// journal's own trades are the one place their prices appear.
constexpr int kStocks = 4;
constexpr int kHoldings = 60;

std::string fundName(int f) { return "FUND" + std::to_string(f); }
std::string fundCode(int f) { return std::to_string(100000 + f); }

// Builds the YAML config. The funds are appended as list items under "commodities:", the last key
// of the fixed text, so a new top-level key must go before it. Fund 0 becomes name FUND0 with code
// 100000. The three targets add up to 100.
std::string configText() {
  std::string yaml =
      "default_currency: INR\n"
      "allocation_targets:\n"
      "  - name: Debt\n    target: 30\n    accounts: ['Assets:Debt:*']\n"
      "  - name: Equity\n    target: 60\n    accounts: ['Assets:Equity:*']\n"
      "  - name: Cash\n    target: 10\n    accounts: ['Assets:Checking', 'Assets:Savings:*']\n"
      "retirement:\n"
      "  savings: ['Assets:Debt:*', 'Assets:Equity:*']\n"
      "  expenses: ['Expenses:Rent', 'Expenses:Food', 'Expenses:Utilities']\n"
      "commodities:\n";
  for (int f = 0; f < kFunds; ++f)
    yaml += "  - name: " + fundName(f) + "\n    type: mutualfund\n    code: " + fundCode(f) + "\n";
  return yaml;
}

struct Journal {
  bench::TempDatabase temp;
  db::DB& db = temp.db;
  store::Store store{db, config::Config::FromString(configText())};
  size_t postings = 0;
  int days = 0;

  // Creates the tables, then stores prices and holdings fund by fund, and last the postings. All
  // random values come from one seeded generator, so the order of these steps decides what is
  // drawn.
  Journal(int years, int transactions) {
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    model::portfolio::Migrate(*db);

    std::mt19937 rng(42);
    auto uniform = [&](double lo, double hi) { return bench::Uniform(rng, lo, hi); };
    bench::Span span = bench::YearsToNow(years);
    days = span.days;

    for (int f = 0; f < kFunds; ++f) {
      model::price::UpsertAll(*db, "mutualfund", fundCode(f),
                              bench::FundPrices(rng, span, fundCode(f), fundName(f)));

      std::vector<Portfolio> holdings;
      for (int h = 0; h < kHoldings; ++h) {
        // Drawing from 150 securities makes the same one turn up in several funds, which gives the
        // portfolio report something to merge.
        int security = int(rng() % 150);
        Portfolio p;
        p.CommodityType = "mutualfund";
        p.ParentCommodityID = fundCode(f);
        // The holding's index keeps ids distinct inside a fund even when a security is drawn
        // twice: INE12X0 and INE12X5 are both "Security 12".
        p.SecurityID = "INE" + std::to_string(security) + "X" + std::to_string(h);
        p.SecurityName = "Security " + std::to_string(security);
        static const char* types[] = {"equity", "equity", "debt", ""};
        static const char* ratings[] = {"AAA", "SOV", "AA+", ""};
        static const char* industries[] = {"Banks", "IT", "Pharma", "Auto", ""};
        // Type, rating and industry follow from the security number, so a security looks the same
        // in whichever fund holds it. Number 5 is equity in "Banks" (5 % 4 = 1, 5 % 5 = 0), number
        // 6 is debt rated "AA+", and number 7 has all three empty.
        p.SecurityType = types[security % 4];
        p.SecurityRating = p.SecurityType == "debt" ? ratings[security % 4] : "";
        p.SecurityIndustry = p.SecurityType == "equity" ? industries[security % 5] : "";
        // The average is 1.65, so 60 holdings come to about 99 percent of a fund, near 100 but not
        // exact.
        p.Percentage = uniform(0.1, 3.2);
        holdings.push_back(p);
      }
      model::portfolio::UpsertAll(*db, "mutualfund", fundCode(f), holdings);
    }

    bench::PostingLog book;
    // Units held so far of each fund and stock, which the trades below use to limit sales.
    std::vector<double> units(kFunds + kStocks);
    static const char* expenses[] = {"Expenses:Rent", "Expenses:Food", "Expenses:Utilities",
                                     "Expenses:Shopping", "Expenses:Travel"};
    static const char* debt[] = {"Assets:Debt:FD", "Assets:Debt:PPF", "Assets:Debt:EPF",
                                 "Assets:Savings:HDFC", "Assets:Checking:Wallet"};
    // Each day handed out becomes one transaction of two postings, so 17,500 of them make the
    // 35,000 postings.
    for (int day : bench::SortedDays(rng, size_t(transactions), span.days)) {
      Time date = span.start.AddDate(0, 0, day);
      book.Next();
      // Of 20 kinds, 9 are spending, 6 trades, 3 deposits and 2 salaries.
      unsigned kind = rng() % 20;
      if (kind < 9) {
        double a = uniform(50, 3000);
        book.Add(date, expenses[rng() % 5], "INR", a, a, "Shop");
        book.Add(date, "Assets:Checking", "INR", -a, -a, "Shop");
      } else if (kind < 15) {
        int f = int(rng() % (kFunds + kStocks));
        double unit = uniform(20, 200);
        // Kind 14 sells if more than 10 units are held, and at most half of them, so a holding
        // cannot fall below zero. With 40 units it sells 1 to 20. The limit of 10 also keeps the
        // upper bound above the lower bound of 1. Other trades buy 1 to 50.
        double q = kind == 14 && units[f] > 10 ? -uniform(1, units[f] / 2) : uniform(1, 50);
        units[f] += q;
        bool fund = f < kFunds;
        // Stocks are numbered by the shared index, so the first is STOCK8.
        std::string name = fund ? fundName(f) : "STOCK" + std::to_string(f);
        book.Add(date, (fund ? "Assets:Equity:" : "Assets:Equity:Stocks:") + name, name, q,
                 q * unit, "Broker");
        book.Add(date, "Assets:Checking", "INR", -q * unit, -q * unit, "Broker");
      } else if (kind < 18) {
        double a = uniform(100, 9000);
        book.Add(date, debt[rng() % 5], "INR", a, a, "Bank");
        book.Add(date, "Assets:Checking", "INR", -a, -a, "Bank");
      } else {
        double a = uniform(50000, 90000);
        book.Add(date, "Income:Salary:Acme", "INR", -a, -a, "Acme");
        book.Add(date, "Assets:Checking", "INR", a, a, "Acme");
      }
    }
    postings = book.all.size();
    model::posting::UpsertAll(*db, book.all);
  }
};

// 0: 10 years, ~35,000 postings; 1: twice the postings; 2: twice the days.
Journal& journal(int which) {
  static std::map<int, std::unique_ptr<Journal>> journals;
  auto& j = journals[which];
  if (!j) {
    static const int years[] = {10, 10, 20};
    static const int transactions[] = {17500, 35000, 17500};
    j = std::make_unique<Journal>(years[which], transactions[which]);
  }
  j->store.Current();
  return *j;
}

template <class Compute>
void runRoute(benchmark::State& state, Compute compute) {
  auto& j = journal(int(state.range(0)));
  std::string body;
  Time now = Time::Now();
  for (auto _ : state) {
    auto result = compute(*j.store.Current(), now);
    json::Serialize(body, [&](json::Writer& w) { return WriteJSON(w, result); });
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["postings"] = double(j.postings);
  state.counters["days"] = double(j.days);
  state.counters["answer_MB"] = double(body.size()) / 1e6;
  state.counters["MB/s"] =
      benchmark::Counter(double(body.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Allocation(benchmark::State& state) { runRoute(state, reports::allocation::GetAllocation); }

void BM_AllocationCompute(benchmark::State& state) {
  auto& j = journal(int(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(reports::allocation::GetAllocation(*j.store.Current(), Time::Now()));
}

void BM_AllocationWrite(benchmark::State& state) {
  auto& j = journal(int(state.range(0)));
  auto result = reports::allocation::GetAllocation(*j.store.Current(), Time::Now());
  std::string body;
  for (auto _ : state) {
    json::Serialize(body, [&](json::Writer& w) { return WriteJSON(w, result); });
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["MB/s"] =
      benchmark::Counter(double(body.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// What the server's gzip layer adds when the browser accepts it (not part
// of the report): deflate over the answer at the server's level (-1, the
// default) and at the fastest level (1).
void BM_AllocationGzip(benchmark::State& state) {
  auto& j = journal(int(state.range(0)));
  auto result = reports::allocation::GetAllocation(*j.store.Current(), Time::Now());
  std::string body;
  json::Serialize(body, [&](json::Writer& w) { return WriteJSON(w, result); });
  std::string out;
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, int(state.range(1)), Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    out.resize(deflateBound(&z, body.size()));
    z.next_in = reinterpret_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["gzip_MB"] = double(out.size()) / 1e6;
}

// The first request after a sync: the price cache and the posting snapshot
// are read again.
void BM_ColdCaches(benchmark::State& state) {
  auto& j = journal(int(state.range(0)));
  for (auto _ : state) {
    j.store.ResetCaches();
    benchmark::DoNotOptimize(j.store.Current());
  }
}
BENCHMARK(BM_ColdCaches)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PortfolioAllocation(benchmark::State& state) {
  runRoute(state, reports::portfolio_allocation::GetPortfolioAllocation);
}

void BM_RetirementProgress(benchmark::State& state) {
  runRoute(state, reports::retirement::GetRetirementProgress);
}

// Runs a benchmark on journals 0, 1 and 2. Comparing 1 with 0 shows how the time grows with
// postings, and comparing 2 with 0 how it grows with days.
#define REPORT_BENCHMARK(fn)          \
  BENCHMARK(fn)                       \
      ->ArgName("journal")            \
      ->DenseRange(0, 2)              \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->Repetitions(9)                \
      ->ReportAggregatesOnly(true)

REPORT_BENCHMARK(BM_Allocation);
REPORT_BENCHMARK(BM_AllocationCompute);
REPORT_BENCHMARK(BM_AllocationWrite);
// The pairs are journal and compression level: the first journal at the default level and at the
// fastest.
BENCHMARK(BM_AllocationGzip)
    ->Args({0, -1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
REPORT_BENCHMARK(BM_PortfolioAllocation);
REPORT_BENCHMARK(BM_RetirementProgress);

}  // namespace

BENCHMARK_MAIN();
