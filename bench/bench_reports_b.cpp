// The capital-gains, tax-harvesting and Schedule AL reports over a generated
// 10-year journal of about 35,000 postings (and one of twice as many
// transactions), with daily fetched prices for eight mutual funds and the
// whole cost-inflation-index table; caches warm. Each iteration computes the
// report and writes its JSON, as the route does.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/server.h"
#include "model/cii/cii.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "reports/capital_gains.h"
#include "reports/harvest.h"
#include "reports/schedule_al.h"
#include "service/price.h"
#include "store/store.h"
#include "support/generated.h"
#include "utils/calendar.h"

namespace {

using namespace movra;

constexpr int kFunds = 8;  // the first five equity, the rest debt

std::string fundName(int f) { return "FUND" + std::to_string(f); }
// The f < 5 split is repeated in configText(), where it sets the tax category; change both
// together, or a fund's account and its tax category disagree.
std::string fundAccount(int f) {
  return std::string(f < 5 ? "Assets:Equity:" : "Assets:Debt:") + fundName(f);
}

std::string configText() {
  std::string yaml = "default_currency: INR\ncommodities:\n";
  // The names and codes must match what Journal stores: FUND2 has code 100002 here and in the
  // price table.
  for (int f = 0; f < kFunds; ++f)
    yaml += "  - name: " + fundName(f) +
            "\n    type: mutualfund\n    code: " + std::to_string(100000 + f) +
            "\n    harvest: " + (f < 5 ? "365" : "1095") +
            "\n    tax_category: " + (f < 5 ? "equity" : "debt") + "\n";
  // Between them these patterns take in every asset account that Journal posts to.
  yaml +=
      "schedule_al:\n"
      "  - code: bank\n    accounts: [Assets:Checking, \"Assets:Bank:*\"]\n"
      "  - code: share\n    accounts: [\"Assets:Equity:*\", \"Assets:Debt:*\"]\n"
      "  - code: metal\n    accounts: [Assets:Gold]\n"
      "  - code: cash\n    accounts: [Assets:Cash]\n";
  return yaml;
}

struct Journal {
  bench::TempDatabase temp;
  db::DB& db = temp.db;
  store::Store store{db, config::Config::FromString(configText())};
  size_t postings = 0;

  explicit Journal(int transactions) {
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    model::cii::Migrate(*db);

    // One generator feeds prices, days and amounts in turn, so a draw added anywhere changes
    // everything that follows.
    std::mt19937 rng(42);
    auto uniform = [&](double lo, double hi) { return bench::Uniform(rng, lo, hi); };
    bench::Span span = bench::YearsToNow(10);

    std::vector<model::cii::CII> ciis;
    for (int y = 2001, index = 100; y <= Time::Now().Year(); ++y, index += 12)
      ciis.push_back({0, utils::FY(Time::Date(y, 6, 1)), uint64_t(index)});
    model::cii::UpsertAll(*db, ciis);

    std::vector<std::vector<double>> nav(kFunds);
    for (int f = 0; f < kFunds; ++f) {
      std::string code = std::to_string(100000 + f);
      auto prices = bench::FundPrices(rng, span, code, fundName(f));
      // Kept by position so that a trade on day d can look up its price as nav[f][d]; there must
      // be a price for each day SortedDays can return.
      for (const auto& p : prices) nav[f].push_back(p.Value);
      model::price::UpsertAll(*db, "mutualfund", code, prices);
    }

    // Next() opens a transaction and each Add() appends a leg to it. Each kind below adds two
    // legs, so 17,500 transactions give 35,000 postings.
    bench::PostingLog book;
    std::vector<double> units(kFunds);
    // The days come in order, so units[f] is the holding on that date and a sale cannot reach
    // units bought later.
    for (int d : bench::SortedDays(rng, size_t(transactions), span.days)) {
      Time date = span.start.AddDate(0, 0, d);
      book.Next();
      // Of 100 values, 12 trade funds, 8 pay interest, 2 buy gold, 4 pay salary and 74 are
      // spending, ten of those from cash.
      unsigned kind = rng() % 100;
      if (kind < 12) {
        // About four fund transactions a week; one in six sells up to a
        // quarter of the holding.
        int f = int(rng() % kFunds);
        double unit = nav[f][size_t(d)];
        // The minimum of 10 keeps units[f] / 4 above 2.5, over the lower bound of 1. With 40 units
        // a sale takes 1 to 10, so a holding never turns negative.
        bool sale = rng() % 6 == 0 && units[f] > 10;
        double q = sale ? -uniform(1, units[f] / 4) : uniform(5, 100);
        units[f] += q;
        // A sale has a negative q, which turns both legs round: -4 units at 50 post -200 to the
        // fund and 200 to Checking.
        book.Add(date, fundAccount(f), fundName(f), q, q * unit, "Broker");
        book.Add(date, "Assets:Checking", "INR", -q * unit, -q * unit, "Broker");
      } else if (kind < 20) {
        double a = uniform(100, 900);
        book.Add(date, "Income:Interest:Bank", "INR", -a, -a, "Bank");
        book.Add(date, "Assets:Bank:FD", "INR", a, a, "Bank");
      } else if (kind < 22) {
        double g = uniform(0.5, 5);
        book.Add(date, "Assets:Gold", "GOLD", g, g * uniform(4000, 6000), "Jeweller");
        book.Add(date, "Assets:Checking", "INR", -g * 5000, -g * 5000, "Jeweller");
      } else if (kind < 26) {
        double a = uniform(50000, 90000);
        book.Add(date, "Income:Salary:Acme", "INR", -a, -a, "Acme");
        book.Add(date, "Assets:Checking", "INR", a, a, "Acme");
      } else {
        double a = uniform(50, 3000);
        book.Add(date, "Expenses:Food", "INR", a, a, "Shop");
        book.Add(date, kind < 36 ? "Assets:Cash" : "Assets:Checking", "INR", -a, -a, "Shop");
      }
    }
    postings = book.all.size();
    model::posting::UpsertAll(*db, book.all);
  }
};

// 17,500 transactions give about 35,000 postings.
Journal& journal(int transactions) {
  static std::map<int, std::unique_ptr<Journal>> journals;
  auto& j = journals[transactions];
  if (!j) j = std::make_unique<Journal>(transactions);
  // Each call drops the caches and builds the snapshot again before the timed loop, so a benchmark
  // does not depend on which ones ran before it.
  j->store.ResetCaches();
  j->store.Current();
  return *j;
}

template <class Compute>
void runReport(benchmark::State& state, Compute compute) {
  auto& j = journal(int(state.range(0)));
  size_t bytes = 0;
  Time now = Time::Now();
  for (auto _ : state) {
    auto result = compute(*j.store.Current(), now);
    std::string out;
    json::Serialize(out, [&](json::Writer& w) { return reports::WriteJSON(w, result); });
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["postings"] = double(j.postings);
  state.counters["json_bytes"] = double(bytes);
}

void BM_CapitalGains(benchmark::State& state) { runReport(state, reports::GetCapitalGains); }
void BM_Harvest(benchmark::State& state) { runReport(state, reports::GetHarvest); }
void BM_ScheduleAL(benchmark::State& state) { runReport(state, reports::GetScheduleAL); }

BENCHMARK(BM_CapitalGains)->Arg(17500)->Arg(35000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Harvest)->Arg(17500)->Arg(35000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScheduleAL)->Arg(17500)->Arg(35000)->Unit(benchmark::kMillisecond);

// The same three routes through movra's server (its layers and gzip
// compression included) on a loopback port, as the browser asks for them.
void BM_Route(benchmark::State& state, const char* path) {
  auto& j = journal(int(state.range(0)));
  http::Server srv;
  http::Setup(srv, j.store, "127.0.0.1");
  // Bind() returns the port the system picked before Run() starts, so no callback is needed to
  // learn it.
  int port = srv.Bind("127.0.0.1", 0);
  std::thread thread([&] { srv.Run(); });
  while (!srv.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The client keeps no connection open between requests by default, so each iteration includes a
  // new connection.
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60);
  size_t bytes = 0;
  for (auto _ : state) {
    auto res = client.Get(path, {{"Accept-Encoding", "gzip"}});
    if (!res || res->status != 200) state.SkipWithError("request failed");
    if (res) bytes = res->body.size();
  }
  // Run() holds its thread until Stop(), so join comes second, and both must come before srv goes
  // out of scope, as the thread uses it by reference.
  srv.Stop();
  thread.join();
  state.counters["body_bytes"] = double(bytes);
}
// The second argument only names the case in the output; the third is passed on as path.
BENCHMARK_CAPTURE(BM_Route, capital_gains, "/api/capital_gains")
    ->Arg(17500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Route, harvest, "/api/harvest")->Arg(17500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Route, schedule_al, "/api/schedule_al")
    ->Arg(17500)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
