// The investment, income and expense reports over a generated 10-year
// journal of about 35,000 postings: salary with tax withheld, daily spending
// from the bank and a credit card, monthly card bills, fund purchases and
// sales, fixed deposits with interest, a house bought with a home loan and
// its repayments. Each report is measured computed alone, computed and
// written as JSON, and answered over loopback HTTP.
//
// MOVRA_BENCH_SCALE=2 doubles the transactions over the same ten years.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/routes.h"
#include "http/server.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "query/query.h"
#include "reports/expense.h"
#include "reports/income.h"
#include "reports/investment.h"
#include "reports/postings.h"
#include "store/store.h"
#include "support/generated.h"

namespace {

using namespace movra;

struct Journal {
  bench::TempDatabase temp;
  db::DB& db = temp.db;
  store::Store store{db, config::Config::FromString("default_currency: INR\n")};
  size_t postings = 0;

  Journal() {
    model::posting::Migrate(*db);
    // The reports read the posting snapshot, which belongs to a price-cache generation.
    model::price::Migrate(*db);

    // Unset, 0 or a text that is not a number gives 1. Only the random transactions below grow
    // with it: 16,500 at 1, 33,000 at 2. The monthly ones stay the same.
    const char* scaleText = std::getenv("MOVRA_BENCH_SCALE");
    int scale = scaleText ? std::max(1, std::atoi(scaleText)) : 1;
    std::mt19937 rng(42);
    auto uniform = [&](double lo, double hi) { return bench::Uniform(rng, lo, hi); };
    const bench::Span span = bench::YearsToNow(10);
    const Time& start = span.start;
    const int days = span.days;

    // One transaction before it is turned into postings; its legs sum to zero. A units of 0 means
    // it is wholly in INR; otherwise units and commodity belong to the first leg, so a fund leg
    // must be listed first.
    struct Tx {
      int day;
      std::vector<std::pair<std::string, double>> legs;  // account, amount
      std::string commodity = "INR";
      double units = 0;  // quantity of the first leg when not in INR
    };
    std::vector<Tx> txs;
    const char* spending[] = {"Expenses:Food",          "Expenses:Groceries", "Expenses:Transport",
                              "Expenses:Utilities",     "Expenses:Shopping",  "Expenses:Health",
                              "Expenses:Entertainment", "Expenses:Travel"};
    for (int month = 0; month < 120; ++month) {
      // The day this month begins, counted from start, so months keep their real lengths; the
      // small offsets added below are days within it.
      int first =
          int(std::chrono::duration_cast<std::chrono::days>(start.AddDate(0, month, 0) - start)
                  .count());
      // Rises by a full 80,000 every two years: 80,000 in month 0, 160,000 in month 24. The 88 and
      // 12 percent shares add up to the income leg.
      double salary = 80000 * (1 + month / 24.0);
      txs.push_back({first,
                     {{"Assets:Checking", salary * 0.88},
                      {"Expenses:Tax", salary * 0.12},
                      {"Income:Salary:Acme", -salary}}});
      txs.push_back({first + 1, {{"Expenses:Rent", 25000}, {"Assets:Checking", -25000}}});
      txs.push_back({first + 3, {{"Liabilities:CreditCard", 20000}, {"Assets:Checking", -20000}}});
      // Month 24 starts on day 730 or 731, so the first repayment, five days on, comes after the
      // loan taken on day 730.
      if (month >= 24)
        txs.push_back({first + 5,
                       {{"Liabilities:Homeloan", 30000},
                        {"Expenses:Interest:Homeloan", 15000},
                        {"Assets:Checking", -45000}}});
      txs.push_back({first + 10, {{"Assets:Debt:FD", 5000}, {"Assets:Checking", -5000}}});
      txs.push_back({first + 11, {{"Income:Interest:FD", -400}, {"Assets:Debt:FD", 400}}});
      // Months 6, 18, 30 and so on: a negative expense, which gives tax back to Checking once a
      // year.
      if (month % 12 == 6)
        txs.push_back({first + 15, {{"Assets:Checking", 8000}, {"Expenses:Tax", -8000}}});
    }
    txs.push_back({730,
                   {{"Assets:House", 5000000},
                    {"Liabilities:Homeloan", -4000000},
                    {"Assets:Checking", -1000000}}});
    // At scale 1 about 33,800 postings come from here: two a transaction, and three for one in
    // twenty. The entries above add some 1,600.
    for (int i = 0; i < 16500 * scale; ++i) {
      int day = int(rng() % unsigned(days));
      // Out of 100, 60 spend from Checking, 25 spend on the card, 5 split a purchase over two
      // accounts and 10 trade a fund, 8 of those buying and 2 selling.
      unsigned kind = rng() % 100;
      if (kind < 60) {
        double a = uniform(50, 3000);
        txs.push_back({day, {{spending[rng() % 8], a}, {"Assets:Checking", -a}}});
      } else if (kind < 85) {
        double a = uniform(200, 5000);
        txs.push_back({day, {{spending[rng() % 8], a}, {"Liabilities:CreditCard", -a}}});
      } else if (kind < 90) {
        double a = uniform(100, 1500), b = uniform(100, 1500);
        txs.push_back(
            {day,
             {{"Expenses:Groceries", a}, {"Expenses:Food", b}, {"Assets:Checking", -(a + b)}}});
      } else {
        int f = int(rng() % 8);
        // A negative q marks a sale and turns both legs round: -10 units at 50 give -500 to the
        // fund and 500 to Checking.
        double unit = uniform(20, 200), q = kind < 98 ? uniform(5, 100) : -uniform(1, 20);
        Tx tx{
            day,
            {{"Assets:Equity:FUND" + std::to_string(f), q * unit}, {"Assets:Checking", -q * unit}}};
        tx.commodity = "FUND" + std::to_string(f);
        tx.units = q;
        txs.push_back(std::move(tx));
      }
    }
    // Ids are given out after this sort, so they rise with the date. Stability keeps the order
    // within a day fixed, monthly entries first, so the same draws yield the same ids.
    std::stable_sort(txs.begin(), txs.end(),
                     [](const Tx& a, const Tx& b) { return a.day < b.day; });

    std::vector<Posting> all;
    int id = 0;
    for (const auto& tx : txs) {
      ++id;
      for (size_t k = 0; k < tx.legs.size(); ++k) {
        Posting p;
        // The ids run 4, 7, 10 and so on; all legs of one transaction share one.
        p.TransactionID = std::to_string(id * 3 + 1);
        p.Date = start.AddDate(0, 0, tx.day);
        p.Payee = "Payee " + std::to_string(id % 97);
        p.Account = tx.legs[k].first;
        p.Amount = tx.legs[k].second;
        // Only the first leg of a fund trade carries units: 10 units at 50 store quantity 10 and
        // amount 500 in the fund, then quantity and amount -500 in INR.
        bool units = k == 0 && tx.units != 0;
        p.Commodity = units ? tx.commodity : "INR";
        p.Quantity = units ? tx.units : p.Amount;
        all.push_back(std::move(p));
      }
    }
    postings = all.size();
    model::posting::UpsertAll(*db, all);
  }
};

Journal& journal() {
  static Journal j;
  return j;
}

template <class Compute>
void computeOnly(benchmark::State& state, Compute compute) {
  auto& j = journal();
  for (auto _ : state) benchmark::DoNotOptimize(compute(*j.store.Current()));
  state.counters["postings"] = double(j.postings);
}

// The expense answer has a writer that fills the string itself. A plain function wins over the
// template below on an exact match, so computeAndWrite() need not choose.
bool writeJSON(std::string& out, const reports::ExpenseResponse& expense) {
  return reports::WriteJSON(out, expense);
}
template <class Result>
bool writeJSON(std::string& out, const Result& result) {
  return json::Serialize(out, [&](json::Writer& w) { return reports::WriteJSON(w, result); });
}

template <class Compute>
void computeAndWrite(benchmark::State& state, Compute compute) {
  auto& j = journal();
  size_t bytes = 0;
  for (auto _ : state) {
    auto result = compute(*j.store.Current());
    std::string out;
    if (!writeJSON(out, result)) state.SkipWithError("serialisation failed");
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["json_bytes"] = double(bytes);
}

// These fix the second argument so both helpers can call each report with the snapshot alone; the
// time is read anew on each call.
auto investment = [](const snapshot::Snapshot& s) {
  return reports::GetInvestment(s, Time::Now());
};
auto income = [](const snapshot::Snapshot& s) { return reports::GetIncome(s, Time::Now()); };
auto expense = [](const snapshot::Snapshot& s) { return reports::GetExpense(s, Time::Now()); };

void BM_Investment(benchmark::State& s) { computeOnly(s, investment); }
void BM_InvestmentJSON(benchmark::State& s) { computeAndWrite(s, investment); }
void BM_Income(benchmark::State& s) { computeOnly(s, income); }
void BM_IncomeJSON(benchmark::State& s) { computeAndWrite(s, income); }
void BM_Expense(benchmark::State& s) { computeOnly(s, expense); }
void BM_ExpenseJSON(benchmark::State& s) { computeAndWrite(s, expense); }

// The handlers of the three routes (from the route table, without the
// server's other layers) on an in-process server, asked without compression.
struct Server {
  http::Server srv;
  std::thread thread;
  int port = 0;
  // Routes() is given the journal's store, so the journal must outlive the server. Calling
  // journal() in here ensures it: the journal is complete first, and statics are destroyed in
  // reverse order.
  Server() {
    std::vector<http::Route> routes;
    for (const auto& route : http::Routes(journal().store))
      if (route.Path == "/api/investment" || route.Path == "/api/income" ||
          route.Path == "/api/expense")
        routes.push_back(route);
    srv.SetHandler(http::RoutesOnly(std::move(routes)));
    std::promise<int> bound;
    auto future = bound.get_future();
    thread =
        std::thread([&] { http::Serve(srv, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
    port = future.get();
    while (!srv.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stop() lets Serve return; without it join() would wait forever.
  ~Server() {
    srv.Stop();
    thread.join();
  }
};

void httpRoute(benchmark::State& state, const char* path) {
  // One server for the three routes, started by the first HTTP benchmark and stopped when the
  // program exits.
  static Server server;
  httplib::Client client("127.0.0.1", server.port);
  client.set_read_timeout(60);
  for (auto _ : state) {
    auto res = client.Get(path);
    if (!res || res->status != 200) state.SkipWithError("request failed");
  }
}

void BM_HTTPInvestment(benchmark::State& s) { httpRoute(s, "/api/investment"); }
void BM_HTTPIncome(benchmark::State& s) { httpRoute(s, "/api/income"); }
void BM_HTTPExpense(benchmark::State& s) { httpRoute(s, "/api/expense"); }

// The parts of the expense report, the largest answer: the ordered copy of
// the posting snapshot it starts from, its graphs and its writer.
void BM_PartSnapshotInOrder(benchmark::State& state) {
  auto& j = journal();
  for (auto _ : state) benchmark::DoNotOptimize(reports::SnapshotInOrder(*j.store.Current()));
}
void BM_PartExpenseGraphs(benchmark::State& state) {
  auto& j = journal();
  // Copied once, outside the loop, and kept alive throughout it, since the spans handed to
  // ComputeGraph point into it.
  auto all = reports::SnapshotInOrder(*j.store.Current());
  // Each range is half-open, so its length is End - Begin: 100 to 350 gives 250 postings. The
  // split into years is timed with the graphs.
  for (auto _ : state)
    for (const auto& [year, range] : reports::RunsByFY(all))
      benchmark::DoNotOptimize(reports::ComputeGraph(
          std::span<const Posting>(all).subspan(range.Begin, range.End - range.Begin)));
}
void BM_PartExpenseWrite(benchmark::State& state) {
  auto& j = journal();
  auto expense = reports::GetExpense(*j.store.Current(), Time::Now());
  for (auto _ : state) {
    std::string out;
    reports::WriteJSON(out, expense);
    benchmark::DoNotOptimize(out);
  }
}

double fastest(const std::vector<double>& times) {
  // Needs at least one time; the nine repetitions below supply it.
  return *std::min_element(times.begin(), times.end());
}

// The minimum joins the usual aggregates, as it comes from the repetition least disturbed by other
// work.
#define REPORT_BENCH(fn)                  \
  BENCHMARK(fn)                           \
      ->Unit(benchmark::kMillisecond)     \
      ->Repetitions(9)                    \
      ->ComputeStatistics("min", fastest) \
      ->ReportAggregatesOnly(true)

REPORT_BENCH(BM_Investment);
REPORT_BENCH(BM_InvestmentJSON);
REPORT_BENCH(BM_HTTPInvestment);
REPORT_BENCH(BM_Income);
REPORT_BENCH(BM_IncomeJSON);
REPORT_BENCH(BM_HTTPIncome);
REPORT_BENCH(BM_Expense);
REPORT_BENCH(BM_ExpenseJSON);
REPORT_BENCH(BM_HTTPExpense);
REPORT_BENCH(BM_PartSnapshotInOrder);
REPORT_BENCH(BM_PartExpenseGraphs);
REPORT_BENCH(BM_PartExpenseWrite);

}  // namespace

BENCHMARK_MAIN();
