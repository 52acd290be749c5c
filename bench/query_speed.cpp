// Times the query routes (the windowed listings, the account page and the
// CSV) on generated ten-year journals: the answer to each request over HTTP
// on loopback, from an in-process server with warm caches, each request with
// a query of its own so that no kept answer serves it; and the work of a
// query over all postings without HTTP. `--per-day 16` makes about 130,000
// postings, `--per-day 122` about 1,000,000.
//
// `ledger csv` over a million postings needs more memory than this kind of
// machine has (about 27 GB), so a journal of more than 200,000 postings is
// read in pieces: each piece is the journal's price directives followed by
// a run of its whole transactions (about 130,000 postings), read by the real
// ledger through movra's own adapter; each piece's transaction identifiers
// get the piece's number in front, and all pieces go into one refill of the
// postings table, as a sync writes it. The generator's transactions stand
// alone (each balances by itself; prices come from the P lines and the
// postings' own @ prices), so the table holds what one run over the whole
// journal would give, up to the identifiers' text.
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/answers.h"
#include "http/bounded_server.h"
#include "http/server.h"
#include "ledger/ledger.h"
#include "log/log.h"
#include "model/migrate.h"
#include "model/posting/posting.h"
#include "query/language.h"
#include "reports/query_listing.h"
#include "store/store.h"
#include "support/generated.h"
#include "support/process.h"
#include "sync/sync.h"

namespace movra {
namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr size_t kWholeUpTo = 200'000;
constexpr size_t kPiece = 130'000;

size_t postingLines(const std::string& text) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find("\n    ", at)) != std::string::npos; ++at) ++n;
  return n;
}

// Reads the journal in pieces into one refill of the postings table.
void fillInPieces(store::Store& store, const std::filesystem::path& journal,
                  const std::filesystem::path& dir) {
  std::ifstream in(journal);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  std::string prices;
  std::vector<std::string> blocks;
  std::istringstream lines(text);
  std::string line, block;
  while (std::getline(lines, line)) {
    if (line.starts_with("P ")) {
      prices += line + "\n";
      continue;
    }
    if (line.empty()) {
      if (!block.empty()) blocks.push_back(std::move(block));
      block.clear();
      continue;
    }
    if (line.starts_with(";")) continue;
    block += line + "\n";
  }
  if (!block.empty()) blocks.push_back(std::move(block));

  auto backend = ledger::Cli(store.config());
  store.db().With([&](db::Conn& conn) {
    model::posting::Refill refill(conn);
    size_t piece = 0;
    for (size_t b = 0; b < blocks.size(); ++piece) {
      std::string chunk = prices;
      size_t count = 0;
      for (; b < blocks.size() && count < kPiece; ++b) {
        chunk += blocks[b] + "\n";
        count += postingLines("\n" + blocks[b]);
      }
      auto path = dir / fmt::format("piece-{}.ledger", piece);
      std::ofstream(path) << chunk;
      std::string prefix = fmt::format("{}:", piece);
      auto error = backend->Read(
          path.string(),
          [&](Posting& p) {
            p.TransactionID = prefix + p.TransactionID;
            refill.Add(p);
          },
          nullptr);
      if (error) throw std::runtime_error(*error);
      std::filesystem::remove(path);
    }
    refill.Commit();
  });
  model::posting::Refill::Replace(store.db());
}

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
  size_t lines = postingLines(text.str());
  model::MigrateServeTables(*temp.db);
  store::Store store(temp.db, config::Config::FromString("journal_path: '" + journal.string() +
                                                         "'\ndefault_currency: INR\n"));
  auto fillStart = Clock::now();
  bool pieces = lines > kWholeUpTo;
  if (pieces)
    fillInPieces(store, journal, temp.dir());
  else
    sync::SyncJournal(store);
  double fill = ms(Clock::now() - fillStart);
  store.Publish();
  auto warmStart = Clock::now();
  http::WarmCaches(store);
  double warm = ms(Clock::now() - warmStart);

  http::BoundedServer srv;
  http::Setup(srv, store, "127.0.0.1");
  std::promise<int> bound;
  auto port = bound.get_future();
  std::thread serving(
      [&] { http::Serve(srv, "127.0.0.1", 0, [&](int p) { bound.set_value(p); }); });
  struct Stop {
    http::BoundedServer& srv;
    std::thread& serving;
    ~Stop() {
      srv.stop();
      serving.join();
    }
  } stop{srv, serving};
  httplib::Client client("127.0.0.1", port.get());
  client.set_read_timeout(600);
  while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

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
