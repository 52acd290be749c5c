// The listing routes over HTTP on a generated 10-year journal of about
// 35,000 postings (MOVRA_BENCH_PER_DAY=17 expenses a day instead of 4 make
// about 130,000), with warm caches: "/api/ledger", "/api/transaction",
// "/api/price", "/api/diagnosis" and "/api/editor/files", and the ledger and
// transaction answers without HTTP.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/server.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "reports/listing.h"
#include "store/store.h"
#include "support/generated.h"
#include "sync/sync.h"

namespace {

using namespace movra;

// Four expenses a day, a three-way split every other day, and monthly
// salary, rent and purchases of four funds at a rising unit price.
std::string generateJournal(int firstYear, int years, int perDay) {
  // The index i below picks from both lists, so a payee keeps its expense account: Power Co is
  // charged to Expenses:Utilities. Both lists must keep eight entries to match the % 8.
  static const char* payees[] = {"Corner Cafe", "City Metro", "Fresh Mart", "Book Nook",
                                 "Power Co",    "Pharmacy",   "Cinema",     "Bakery"};
  static const char* expenses[] = {"Expenses:Food",    "Expenses:Transport",  "Expenses:Groceries",
                                   "Expenses:Books",   "Expenses:Utilities",  "Expenses:Health",
                                   "Expenses:Leisure", "Expenses:Food:Snacks"};
  static const char* funds[] = {"NIFTY", "GILT", "MIDCAP", "SMALLCAP"};
  std::string out;
  char line[512];
  auto day = std::chrono::sys_days(std::chrono::year(firstYear) / 1 / 1);
  // The end is exclusive: 2014 with 10 years runs from 1 January 2014 to 31 December 2023, which
  // is 3,652 days.
  auto end = std::chrono::sys_days(std::chrono::year(firstYear + years) / 1 / 1);
  for (int n = 0; day < end; day += std::chrono::days(1), ++n) {
    std::chrono::year_month_day ymd(day);
    char date[16];
    std::snprintf(date, sizeof date, "%04d/%02u/%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    if (unsigned(ymd.day()) == 1) {
      // Counts blocks of thirty days, not calendar months, which is near enough for a slow rise: 1
      // February has n = 31 and 1 March n = 59, so both get month 1.
      int month = n / 30;
      // Each transaction leaves the amount off one posting, and ledger fills in what balances the
      // rest. The blank line after each keeps it apart from the next.
      std::snprintf(line, sizeof line,
                    "%s Salary\n    Assets:Checking    %d INR\n    Income:Salary:Acme\n\n"
                    "%s Rent\n    Expenses:Rent    %d INR\n    Assets:Checking\n\n",
                    date, 90000 + month * 150, date, 20000 + month * 40);
      out += line;
      for (int f = 0; f < 4; ++f) {
        // For MIDCAP (f = 2) in month 10 this is 10 + 14 + 10 * 0.3 = 27.00, and 5000 / 27 buys
        // 185.185 units. The printed units and price are rounded, so their product is only near
        // 5000; the Checking posting without an amount absorbs the difference.
        double price = 10 + f * 7 + month * (0.2 + f * 0.05);
        std::snprintf(line, sizeof line,
                      "%s Fund purchase\n    Assets:Equity:%s    %.3f %s @ %.2f INR\n"
                      "    Assets:Checking\n\n",
                      date, funds[f], 5000 / price, funds[f], price);
        out += line;
      }
    }
    for (int k = 0; k < perDay; ++k) {
      // With four a day, even days use entries 0 to 3 and odd days 4 to 7. A larger perDay wraps
      // round, so 17 uses all eight twice and one of them a third time.
      int i = (n * 4 + k) % 8;
      std::snprintf(line, sizeof line, "%s %s\n    %s    %d.%02d INR\n    Assets:Checking\n\n",
                    date, payees[i], expenses[i], 50 + (n * 37 + k * 11) % 900, (n + k) % 100);
      out += line;
    }
    if (n % 2 == 0) {
      std::snprintf(line, sizeof line,
                    "%s Supermarket\n    Expenses:Groceries    %d INR\n"
                    "    Expenses:Household    %d INR\n    Liabilities:CreditCard\n\n",
                    date, 300 + n % 700, 100 + n % 300);
      out += line;
    }
  }
  return out;
}

// One database, store and running server shared by the benchmarks here. Members are destroyed in
// reverse order, so temp stands first: the database outlives the store and the server that use it.
struct Fixture {
  bench::TempDatabase temp;
  db::DB& db = temp.db;
  std::string journal;
  std::unique_ptr<store::Store> store;
  http::Server srv;
  std::thread thread;
  int port = 0;

  Fixture() {
    journal = (temp.dir() / "main.ledger").string();
    const char* perDay = std::getenv("MOVRA_BENCH_PER_DAY");
    // The temporary stream closes at the end of this statement, so the whole journal is written
    // out before SyncJournal reads it.
    std::ofstream(journal) << generateJournal(2014, 10, perDay ? std::atoi(perDay) : 4);
    store = std::make_unique<store::Store>(
        db, config::Config::FromString(
                "default_currency: INR\nledger_cli: ledger\njournal_path: " + journal + "\n"));
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    sync::SyncJournal(*store);

    http::Setup(srv, *store, "127.0.0.1");
    srv.SetLogger(nullptr);
    // Port 0 lets the system pick a free port; Serve hands the real one to the callback, and
    // future.get() holds the constructor until then.
    std::promise<int> bound;
    auto future = bound.get_future();
    thread =
        std::thread([&] { http::Serve(srv, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
    port = future.get();
    while (!srv.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Serve blocks its thread until Stop, so the order matters: joining first would wait forever,
  // and destroying a thread that was not joined ends the program.
  ~Fixture() {
    srv.Stop();
    thread.join();
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so generation and
// sync stay out of the results.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void get(benchmark::State& state, int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_read_timeout(300);
  size_t bytes = 0;
  // An untimed first request fills the caches and shows a failing route before any timing starts.
  if (auto warm = client.Get(path); !warm || warm->status != 200) {
    state.SkipWithError(("GET " + path + " failed").c_str());
    return;
  }
  for (auto _ : state) {
    auto res = client.Get(path);
    if (!res || res->status != 200) {
      state.SkipWithError(("GET " + path + " failed").c_str());
      return;
    }
    bytes = res->body.size();
  }
  state.counters["bytes"] = double(bytes);
}

void BM_Ledger(benchmark::State& state) { get(state, fixture().port, "/api/ledger"); }
void BM_Transactions(benchmark::State& state) { get(state, fixture().port, "/api/transaction"); }
void BM_Prices(benchmark::State& state) { get(state, fixture().port, "/api/price"); }
void BM_Diagnosis(benchmark::State& state) { get(state, fixture().port, "/api/diagnosis"); }
void BM_EditorFiles(benchmark::State& state) { get(state, fixture().port, "/api/editor/files"); }
// The parts of the ledger answer without HTTP: the selection with valuation,
// and the JSON writing; the transaction answer whole.
void BM_GetLedger(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(reports::GetLedger(*f.store->Current(), Time::Now()));
}
void BM_WriteLedger(benchmark::State& state) {
  auto ledger = reports::GetLedger(*fixture().store->Current(), Time::Now());
  for (auto _ : state) {
    std::string out;
    reports::WriteJSON(out, ledger);
    benchmark::DoNotOptimize(out);
  }
}
void BM_TransactionAnswer(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    std::string out;
    reports::WriteJSON(out, reports::GetTransactions(*f.store->Current(), Time::Now()));
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_GetLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLedger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionAnswer)->Unit(benchmark::kMillisecond);
// The server works on another thread, whose CPU time the benchmark thread does not show, so the
// HTTP benchmarks go by wall time.
BENCHMARK(BM_Ledger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transactions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Prices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Diagnosis)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditorFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
