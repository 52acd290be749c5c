// Times the query routes (the windowed listings, the account page and the
// CSV) on generated ten-year journals: the answer to each request over HTTP
// on loopback, from an in-process server with warm caches, each request with
// a query of its own so that no kept answer serves it; and the work of a
// query over all postings without HTTP. `--per-day 16` makes about 130,000
// postings, `--per-day 122` about 1,000,000.
//
// A journal of more than 200,000 postings is read in pieces
// (support/pieces.h): one run of `ledger csv` over it needs more memory
// than this kind of machine has.
#include <fmt/format.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/cache/warm.h"
#include "http/server.h"
#include "http/transport.h"
#include "ledger/ledger.h"
#include "log/log.h"
#include "model/migrate.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "query/language.h"
#include "reports/query_listing.h"
#include "snapshot/snapshot.h"
#include "store/store.h"
#include "support/generated.h"
#include "support/pieces.h"
#include "support/process.h"
#include "sync/sync.h"

namespace movra {
namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figure {
  std::string name;
  std::vector<double> times;
  size_t bytes = 0;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

bool measure(int perDay, int runs, const std::string& genJournal, FILE* out, bool tsv) {
  bench::TempDatabase temp;
  auto journal = temp.dir() / "journal.ledger";
  std::string command =
      fmt::format("'{}' --per-day {} --out '{}'", genJournal, perDay, journal.string());
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(journal);
  std::stringstream text;
  text << in.rdbuf();
  size_t lines = bench::PostingLines(text.str());
  model::MigrateServeTables(*temp.db);
  store::Store store(temp.db, config::Config::FromString("journal_path: '" + journal.string() +
                                                         "'\ndefault_currency: INR\n"));
  auto fillStart = Clock::now();
  bool pieces = lines > bench::kWholeUpTo;
  if (pieces)
    bench::FillInPieces(store, temp.dir());
  else
    sync::SyncJournal(store);
  double fill = ms(Clock::now() - fillStart);
  store.Publish();
  auto warmStart = Clock::now();
  http::cache::WarmCaches(store);
  double warm = ms(Clock::now() - warmStart);

  http::Server srv;
  http::Setup(srv, store, "127.0.0.1");
  std::promise<int> bound;
  auto port = bound.get_future();
  std::thread serving(
      [&] { http::Serve(srv, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
  struct Stop {
    http::Server& srv;
    std::thread& serving;
    ~Stop() {
      srv.Stop();
      serving.join();
    }
  } stop{srv, serving};
  httplib::Client client("127.0.0.1", port.get());
  client.set_read_timeout(600);
  while (!srv.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  size_t postings = 0;
  std::vector<Figure> figures;
  auto get = [&](const std::string& path, Figure& f) {
    auto start = Clock::now();
    // Sent compressed as a browser takes it; the size is of the unpacked text.
    auto res = client.Get(path, {{"Accept-Encoding", "gzip, deflate, br, zstd"}});
    double t = ms(Clock::now() - start);
    if (!res || res->status != 200) {
      fmt::print(stderr, "query_speed: {} answered {}\n", path, res ? res->status : -1);
      return false;
    }
    f.times.push_back(t);
    f.bytes = res->body.size();
    return true;
  };
  // The first query after a publication builds the listing orders.
  Figure first{"first query after a sync (builds the listing orders)", {}, 0};
  if (!get("/api/query/postings?q=not:payee:first", first)) return false;
  figures.push_back(first);

  struct Case {
    const char* name;
    std::string path;  // {} takes a text of its own per request
  };
  const Case cases[] = {
      {"postings: every posting (not:payee:x), first 100", "/api/query/postings?q=not:payee:x{}"},
      {"postings: no query, a window in the middle", "/api/query/postings?offset={}"},
      {"postings: expenses amt:>500 date:2016..2021",
       "/api/query/postings?q=expenses%20amt:%3E500%20date:2016..2021%20not:payee:x{}"},
      {"postings: payee:uber|ola", "/api/query/postings?q=payee:uber%7Cola%7Cx{}"},
      {"transactions: every transaction, first 100", "/api/query/transactions?q=not:payee:x{}"},
      {"prices: every price, first 100", "/api/query/prices?q=not:amt:-{}"},
      {"account Assets:Checking, register first 100",
       "/api/account?name=Assets:Checking&q=not:payee:x{}"},
      {"account Liabilities:CreditCard",
       "/api/account?name=Liabilities:CreditCard&q=not:payee:x{}"},
      {"account Expenses (all its sub-accounts)", "/api/account?name=Expenses&q=not:payee:x{}"},
      {"account Assets:Equity:NIFTY (investment)",
       "/api/account?name=Assets:Equity:NIFTY&q=not:payee:x{}"},
      {"account Liabilities:Homeloan (loan)",
       "/api/account?name=Liabilities:Homeloan&q=not:payee:x{}"},
  };
  for (const Case& c : cases) {
    Figure f{c.name, {}, 0};
    for (int r = 0; r < runs; ++r) {
      std::string path = fmt::format(fmt::runtime(c.path), 1000 + r);
      if (!get(path, f)) return false;
    }
    figures.push_back(f);
  }
  Figure csv{"CSV of every posting (not kept)", {}, 0};
  for (int r = 0; r < std::min(runs, 3); ++r)
    if (!get("/api/query/postings/csv", csv)) return false;
  figures.push_back(csv);

  // The same query over all postings without HTTP: selection, order, totals,
  // the window's JSON.
  Figure direct{"every posting, in-process (no HTTP)", {}, 0};
  {
    auto parsed = query::Parse("not:payee:nobody");
    for (int r = 0; r < runs; ++r) {
      auto start = Clock::now();
      store::Store::ReadGuard guard(store);
      auto page =
          reports::QueryPostings(*store.Current(), parsed.expression, {0, 100}, Time::Now());
      std::string json;
      json::Serialize(json, [&](json::Writer& w) { return reports::WriteJSON(w, page); });
      direct.times.push_back(ms(Clock::now() - start));
      direct.bytes = json.size();
      postings = page.Count;
    }
  }
  figures.push_back(direct);

  // The price listing over a fetched history, as `movra update` leaves it:
  // a price a day for ten years of every commodity but the currency.
  size_t fetched = 0;
  {
    std::mt19937 rng(7);
    bench::Span span = bench::YearsToNow(10);
    auto snapshot = store.Current();
    for (const auto& commodity : snapshot->postings->commodities) {
      if (commodity == store.config().DefaultCurrency()) continue;
      auto history = bench::FundPrices(rng, span, commodity, commodity);
      fetched += history.size();
      model::price::UpsertAll(store.db(), "mutualfund", commodity, history);
    }
  }
  store.Publish();
  // The first reader after a publication may build what the new snapshot
  // derives.
  Figure rebuilt{"first query after the prices changed (new snapshot)", {}, 0};
  if (!get("/api/query/prices?q=not:amt:-1", rebuilt)) return false;
  figures.push_back(rebuilt);
  for (const Case& c :
       {Case{"fetched prices: every price, first 100", "/api/query/prices?q=not:amt:-{}"},
        Case{"fetched prices: a window in the middle",
             "/api/query/prices?q=not:amt:-{}&offset=5000"},
        Case{"fetched prices: date:2020 comm:nifty",
             "/api/query/prices?q=date:2020%20comm:nifty%20not:amt:-{}"}}) {
    Figure f{c.name, {}, 0};
    for (int r = 0; r < runs; ++r)
      if (!get(fmt::format(fmt::runtime(c.path), 1000 + r), f)) return false;
    figures.push_back(f);
  }

  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  std::string filled =
      pieces ? "ledger csv in pieces of about 130,000 postings" : "movra's journal sync";
  if (tsv) {
    fmt::print(out, "postings\t{}\t{}\n", perDay, postings);
    for (const auto& f : figures)
      fmt::print(out, "query\t{}\t{}\t{:.1f}\t{:.1f}\t{}\n", perDay, f.name,
                 percentile(f.times, 0.5), percentile(f.times, 0.95), f.bytes);
    fmt::print(out, "fill\t{}\t{}\t{:.0f}\t{:.0f}\t{}\t{}\n", perDay, filled, fill, warm,
               self.ru_maxrss, children.ru_maxrss);
    return true;
  }
  fmt::print(out, "\n{} postings (--per-day {}), filled by {} in {:.1f} s, caches in {:.1f} s\n",
             postings, perDay, filled, fill / 1000, warm / 1000);
  fmt::print(out, "peak memory: this process {:.0f} MB, largest child so far (ledger) {:.0f} MB\n",
             double(self.ru_maxrss) / 1024, double(children.ru_maxrss) / 1024);
  fmt::print(out, "fetched prices: {} (a price a day of each commodity)\n", fetched);
  fmt::print(out, "{:<56} {:>10} {:>10} {:>12}\n", "request", "median ms", "p95 ms", "bytes");
  for (const auto& f : figures)
    fmt::print(out, "{:<56} {:>10.1f} {:>10.1f} {:>12}\n", f.name, percentile(f.times, 0.5),
               percentile(f.times, 0.95), f.bytes);
  return true;
}

}  // namespace
}  // namespace movra

int main(int argc, char** argv) {
  std::string perDays = "16,122", runsText = "20", gen = GEN_JOURNAL_BINARY;
  bool tsv = false;
  movra::bench::ParseOptions(
      argc, argv, {{"--per-day", &perDays}, {"--runs", &runsText}, {"--gen-journal", &gen}},
      "query_speed [--per-day M,M2] [--runs R] [--gen-journal PATH] [--tsv]", {{"--tsv", &tsv}});
  int runs = std::max(1, std::atoi(runsText.c_str()));
  // The server's access lines go to standard output: the figures go to the
  // original one, the lines nowhere.
  FILE* out = fdopen(dup(1), "w");
  if (!freopen("/dev/null", "w", stdout)) return 1;
  std::string logs;
  movra::log::SetSinkForTesting(&logs);
  std::stringstream list(perDays);
  for (std::string n; std::getline(list, n, ',');)
    if (!movra::measure(std::atoi(n.c_str()), runs, gen, out, tsv)) return 1;
  std::fclose(out);
  return 0;
}
