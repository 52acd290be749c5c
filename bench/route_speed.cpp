// Times every GET route under /api/ of movra's route table, asked of
// `movra serve` on generated journals of two sizes: the first request after
// the server starts (once it logs that its reports are ready) and after a
// sync, then the median and 95th percentile of repeated requests, with the
// answer's size as sent and unpacked, and the server's peak memory. Asks as
// Chromium does (compression accepted) without unpacking the answers, so the
// figures are the server's. The server listens on port 7500: run this where
// that port is free (a network namespace of your own).
//
// --tsv prints tab-separated lines for bench/run instead of the table, per
// journal size: "journal PER_DAY POSTINGS FIRST_MS READY_MS", then "route
// PATH SYNC_FIRST_MS MEDIAN_MS P95_MS BYTES ENCODING START_FIRST_MS
// PLAIN_BYTES STATUS" for each route, "sync MS" and "server_peak_kb KB".
// --list CONFIG prints the paths it asks (one a line) for the workspace of
// that configuration, its database filled, and exits.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/routes.h"
#include "store/store.h"
#include "support/process.h"
#include "utils/error.h"

namespace movra {
namespace {

using Clock = std::chrono::steady_clock;

// Routes that answer 400 without a query are asked with this one.
const std::pair<const char*, const char*> kQueries[] = {
    {"/api/returns/group", "?account=Assets:Equity"},
    {"/api/account", "?name=Assets:Checking"},
};

// The configuration scripts/answer-workspaces gives its generated journal:
// taxed, harvested and allocated funds.
constexpr const char* kConfig = R"(commodities:
  - {name: NIFTY, type: mutualfund, code: 120716, harvest: 365, tax_category: equity}
  - {name: PPFAS, type: mutualfund, code: 122639, harvest: 365, tax_category: equity}
  - {name: ABCBF, type: mutualfund, code: 119533, tax_category: debt}
  - {name: ICICIGOLD, type: mutualfund, code: 120684, tax_category: debt}
allocation_targets:
  - {name: Equity, target: 60, accounts: [Assets:Equity:*]}
  - {name: Debt, target: 40, accounts: [Assets:Debt:*, Assets:Gold:*]}
schedule_al:
  - {code: bank, accounts: [Assets:Checking]}
  - {code: liability, accounts: [Liabilities:*]}
retirement: {swr: 3.5}
)";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Timed {
  double ms = -1;
  size_t bytes = 0;
  int status = 0;
  std::string encoding;  // of the answer
};

Timed get(httplib::Client& client, const std::string& path, const std::string& encoding) {
  httplib::Headers headers;
  if (!encoding.empty()) headers.emplace("Accept-Encoding", encoding);
  auto start = Clock::now();
  auto res = client.Get(path, headers);
  Timed t;
  t.ms = ms(Clock::now() - start);
  if (res) {
    t.bytes = res->body.size();
    t.status = res->status;
    t.encoding = res->get_header_value("Content-Encoding");
    if (t.encoding.empty()) t.encoding = "identity";
  }
  return t;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[at];
}

struct RouteFigures {
  std::string path;  // with its query where it needs one
  Timed afterStart, afterSync;
  Timed warm;  // the last warm answer
  double median = 0, p95 = 0;
  size_t plain = 0;
  int status = 0;  // the first that is not 200, else 200
};

// The GET routes under /api/ of the table the server registers, so that a
// new route is timed without being named here.
std::vector<RouteFigures> listRoutes(const std::string& configPath) {
  auto config = config::Config::FromFile(configPath);
  store::Store store(db::Database::Open(config.DBPath()), config);
  std::vector<RouteFigures> routes;
  for (const auto& route : http::Routes(store)) {
    if (route.Method != "GET" || !route.Path.starts_with("/api/")) continue;
    RouteFigures r;
    r.path = route.Path;
    for (const auto& [path, query] : kQueries)
      if (r.path == path) r.path += query;
    routes.push_back(std::move(r));
  }
  return routes;
}

struct SizeFigures {
  std::string perDay;
  long postings = 0;
  double first = 0;   // from spawning the server to its first report answer
  double ready = -1;  // to its log line that the reports are built
  double sync = 0;    // POST /api/sync {"journal": true}
  long peakKB = 0;
  std::vector<RouteFigures> routes;
};

bool measure(const std::string& movra, const std::string& gen, const std::string& years,
             const std::string& encoding, int runs, SizeFigures& f) {
  char pattern[] = "/tmp/movra-routes-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  std::string dir = pattern, log = dir + "/serve.log", configPath = dir + "/movra.yaml";
  std::ofstream(configPath) << "journal_path: " << dir << "/main.ledger\ndb_path: " << dir
                            << "/movra.db\nledger_cli: ledger\n"
                            << kConfig;
  bool ok = bench::Wait(bench::Spawn(
                {gen, "--years", years, "--per-day", f.perDay, "--out", dir + "/main.ledger"}, dir,
                log)) == 0 &&
            bench::Wait(bench::Spawn({movra, "update", "-j"}, dir, log)) == 0;
  if (!ok) {
    std::fprintf(stderr, "generating or syncing the journal failed (%s)\n", log.c_str());
    return false;
  }
  try {
    f.routes = listRoutes(configPath);
  } catch (const movra::Error& e) {
    std::fprintf(stderr, "listing the routes: %s\n", e.what());
    return false;
  }
  if (f.routes.empty()) return false;

  auto start = Clock::now();
  pid_t server = bench::Spawn({movra, "serve"}, dir, log);
  httplib::Client client("127.0.0.1", 7500);
  client.set_read_timeout(300);
  client.set_decompress(false);
  for (int i = 0; i < 600 && !client.Get("/static/_app/version.json"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    auto first = get(client, f.routes.front().path, encoding);
    f.first = ms(Clock::now() - start);
    ok = first.status == 200;
  }
  // The first requests are timed once the start's work is done, as a
  // browser opened a little later finds it.
  for (int i = 0; ok && i < 1200; ++i) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("The reports are ready") != std::string::npos) {
      f.ready = ms(Clock::now() - start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto note = [](RouteFigures& r, const Timed& t) {
    if (r.status == 0 || r.status == 200) r.status = t.status;
  };
  for (auto& r : f.routes) {
    if (!ok) break;
    r.afterStart = get(client, r.path, encoding);
    note(r, r.afterStart);
  }
  for (auto& r : f.routes) {
    if (!ok) break;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      r.warm = get(client, r.path, encoding);
      note(r, r.warm);
      times.push_back(r.warm.ms);
    }
    r.median = percentile(times, 0.5);
    r.p95 = percentile(times, 0.95);
    auto plain = get(client, r.path, "identity");
    r.plain = plain.bytes;
    note(r, plain);
  }
  if (ok) {
    auto syncStart = Clock::now();
    auto res = client.Post("/api/sync", R"({"journal": true})", "application/json");
    f.sync = ms(Clock::now() - syncStart);
    ok = res && res->status == 200;
  }
  for (auto& r : f.routes) {
    if (!ok) break;
    r.afterSync = get(client, r.path, encoding);
    note(r, r.afterSync);
  }
  for (const auto& r : f.routes)
    if (r.status != 200) std::fprintf(stderr, "%s answered %d\n", r.path.c_str(), r.status);
  f.peakKB = bench::PeakKB(server);
  kill(server, SIGTERM);
  bench::Wait(server);
  try {
    movra::db::Database::Open(dir + "/movra.db")->With([&](movra::db::Conn& c) {
      c.Query("SELECT count(*) FROM postings", {},
              [&](const movra::db::Row& r) { f.postings = long(r.Int(0)); });
    });
  } catch (const movra::Error& e) {
    std::fprintf(stderr, "reading the database: %s\n", e.what());
  }
  if (!ok)
    std::fprintf(stderr, "the server failed (%s)\n", log.c_str());
  else
    std::filesystem::remove_all(dir);
  return ok;
}

void printTSV(const std::vector<SizeFigures>& sizes) {
  for (const auto& f : sizes) {
    std::printf("journal\t%s\t%ld\t%.1f\t%.1f\n", f.perDay.c_str(), f.postings, f.first, f.ready);
    for (const auto& r : f.routes)
      std::printf("route\t%s\t%.2f\t%.2f\t%.2f\t%zu\t%s\t%.2f\t%zu\t%d\n", r.path.c_str(),
                  r.afterSync.ms, r.median, r.p95, r.warm.bytes, r.warm.encoding.c_str(),
                  r.afterStart.ms, r.plain, r.status);
    std::printf("sync\t%.1f\n", f.sync);
    std::printf("server_peak_kb\t%ld\n", f.peakKB);
  }
}

void printTable(const std::vector<SizeFigures>& sizes, const std::string& years,
                const std::string& encoding, int runs) {
  std::printf("GET routes of movra serve, asked with Accept-Encoding: %s; %d warm runs each\n",
              encoding.c_str(), runs);
  for (const auto& f : sizes)
    std::printf(
        "journal: %s years, %s purchases a day, %ld postings: first answer %.0f ms and reports "
        "ready %.0f ms after start, sync %.0f ms, server peak %.0f MB\n",
        years.c_str(), f.perDay.c_str(), f.postings, f.first, f.ready, f.sync, f.peakKB / 1024.0);
  int width = 5;
  for (const auto& r : sizes.front().routes) width = std::max(width, int(r.path.size()));
  std::printf("%-*s", width, "route");
  for (size_t s = 0; s < sizes.size(); ++s)
    std::printf(" | %9s %9s %8s %8s %10s %10s", "start ms", "sync ms", "med ms", "p95 ms", "sent B",
                "plain B");
  std::printf("\n");
  for (size_t i = 0; i < sizes.front().routes.size(); ++i) {
    std::printf("%-*s", width, sizes.front().routes[i].path.c_str());
    bool answered = true;
    for (const auto& f : sizes) {
      const auto& r = f.routes[i];
      std::printf(" | %9.1f %9.1f %8.2f %8.2f %10zu %10zu", r.afterStart.ms, r.afterSync.ms,
                  r.median, r.p95, r.warm.bytes, r.plain);
      answered = answered && r.status == 200;
    }
    std::printf("%s\n", answered ? "" : "  (not 200)");
  }
  std::printf(
      "target: median at most 20 ms at 130,000 postings unless the answer is over 10 MB; "
      "each figure at most linear in postings\n");
}

}  // namespace
}  // namespace movra

int main(int argc, char** argv) {
  std::string years = "10", perDays = "4,16", encoding = "gzip, deflate, br, zstd", runsText = "20";
  std::string movra = MOVRA_BINARY, gen = GEN_JOURNAL_BINARY;
  std::string list;
  bool tsv = false;
  movra::bench::ParseOptions(
      argc, argv,
      {{"--years", &years},
       {"--per-day", &perDays},
       {"--runs", &runsText},
       {"--encoding", &encoding},
       {"--movra", &movra},
       {"--gen-journal", &gen},
       {"--list", &list}},
      "route_speed [--years N] [--per-day M,M2] [--runs R] [--encoding CODINGS] "
      "[--movra PATH] [--gen-journal PATH] [--tsv] | route_speed --list CONFIG",
      {{"--tsv", &tsv}});
  if (!list.empty()) {
    try {
      for (const auto& r : movra::listRoutes(list)) std::printf("%s\n", r.path.c_str());
    } catch (const movra::Error& e) {
      std::fprintf(stderr, "listing the routes: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  int runs = std::max(1, std::atoi(runsText.c_str()));
  unsetenv("MOVRA_CONFIG");
  if (httplib::Client("127.0.0.1", 7500).Get("/")) {
    std::fprintf(stderr,
                 "port 7500 already answers: run this in a network namespace of your own\n");
    return 1;
  }

  std::vector<movra::SizeFigures> sizes;
  for (size_t at = 0; at <= perDays.size();) {
    size_t comma = std::min(perDays.find(',', at), perDays.size());
    movra::SizeFigures f;
    f.perDay = perDays.substr(at, comma - at);
    if (!movra::measure(movra, gen, years, encoding, runs, f)) return 1;
    sizes.push_back(std::move(f));
    at = comma + 1;
  }
  if (tsv)
    movra::printTSV(sizes);
  else
    movra::printTable(sizes, years, encoding, runs);
  return 0;
}
