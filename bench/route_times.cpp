// Times every GET route of movra's server over HTTP, as a browser asks for
// it (compression accepted): the first request after a journal sync, then
// the median and 95th percentile of warm requests, with the size of each
// answer as sent; and the server's peak memory. The server runs in a child
// process of its own, on a free loopback port, over a workspace that
// `movra update -j` has filled.
//
//   route_times --config DIR/movra.yaml [--runs N]
//
// Prints tab-separated lines: "route PATH FIRST_MS MEDIAN_MS P95_MS BYTES
// ENCODING", "sync MEDIAN_MS" and "server_peak_kb KB".
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/routes.h"
#include "http/server.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// What Chromium sends.
constexpr const char* kAcceptEncoding = "gzip, deflate, br, zstd";

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t at = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
  return v[std::min(at, v.size() - 1)];
}

struct Timed {
  double ms = 0;
  size_t bytes = 0;
  std::string encoding;
  int status = 0;
};

Timed timedGet(httplib::Client& client, const std::string& path) {
  auto start = Clock::now();
  auto res = client.Get(path, {{"Accept-Encoding", kAcceptEncoding}});
  Timed t;
  t.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (res) {
    t.status = res->status;
    t.bytes = res->body.size();
    t.encoding = res->get_header_value("Content-Encoding");
  }
  return t;
}

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr, "%s\nusage: route_times --config FILE [--runs N]\n", why.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath;
  int runs = 30;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usage("missing value for " + arg);
    std::string value = argv[++i];
    if (arg == "--config") {
      configPath = value;
    } else if (arg == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else {
      usage("unknown argument " + arg);
    }
  }
  if (configPath.empty()) usage("--config is required");
  configPath = std::filesystem::absolute(configPath).string();
  // Relative paths of the configuration are read from its folder, as the
  // workspaces of movra are laid out.
  std::filesystem::current_path(std::filesystem::path(configPath).parent_path());
  auto config = movra::config::Config::FromFile(configPath);
  const std::string dbPath = config.String("db_path");

  int ports[2];
  if (pipe(ports) != 0) {
    std::perror("pipe");
    return 1;
  }
  std::fflush(stdout);
  pid_t server = fork();
  if (server == 0) {
    close(ports[0]);
    movra::store::Store store(movra::db::Database::Open(dbPath), config);
    movra::model::MigrateServeTables(store.db());
    movra::http::BoundedServer srv;
    movra::http::Setup(srv, store, "127.0.0.1");
    movra::http::Serve(srv, "127.0.0.1", 0, [&](int port) {
      if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
    });
    _exit(0);
  }
  close(ports[1]);
  int port = 0;
  pollfd p{ports[0], POLLIN, 0};
  if (poll(&p, 1, 60000) != 1 || read(ports[0], &port, sizeof port) != sizeof port) {
    std::fprintf(stderr, "the server did not start\n");
    kill(server, SIGKILL);
    return 1;
  }
  close(ports[0]);

  // The route table itself names the routes; this store only lists them.
  std::vector<std::string> paths;
  {
    movra::store::Store lister(movra::db::Database::Open(dbPath), config);
    for (const auto& route : movra::http::Routes(lister))
      if (route.Method == "GET" && route.Path.starts_with("/api/")) paths.emplace_back(route.Path);
  }

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(600);
  client.set_decompress(false);
  int failed = 0;
  std::vector<double> syncs;
  for (const auto& path : paths) {
    auto start = Clock::now();
    auto synced = client.Post("/api/sync", R"({"journal":true})", "application/json");
    syncs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!synced || synced->status != 200) {
      std::fprintf(stderr, "the sync before %s failed\n", path.c_str());
      failed = 1;
      break;
    }
    Timed first = timedGet(client, path);
    std::vector<double> warm;
    Timed last;
    for (int i = 0; i < runs; ++i) {
      last = timedGet(client, path);
      warm.push_back(last.ms);
    }
    if (first.status != 200 || last.status != 200)
      std::fprintf(stderr, "%s answered %d\n", path.c_str(), last.status);
    std::printf("route\t%s\t%.2f\t%.2f\t%.2f\t%zu\t%s\n", path.c_str(), first.ms,
                quantile(warm, 0.5), quantile(warm, 0.95), last.bytes,
                last.encoding.empty() ? "identity" : last.encoding.c_str());
    std::fflush(stdout);
  }
  std::printf("sync\t%.1f\n", quantile(syncs, 0.5));
  std::printf("server_peak_kb\t%ld\n", movra::bench::PeakKB(server));
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);

  return failed;
}
