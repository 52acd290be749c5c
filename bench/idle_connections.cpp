// How `movra serve` answers while many clients hold connections open and do
// nothing (idle keep-alive connections, connections that never send) or
// send a request one byte at a time: the latency of "/api/status" and of a
// report route asked on fresh connections meanwhile, how many of those
// requests failed, and the server's memory before and with the connections
// open. The server runs on a generated journal and listens on port 7500:
// run this where that port is free (a network namespace of your own).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace movra {
namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int connectTo(int port) {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(sock);
    return -1;
  }
  int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return sock;
}

// A connection that is still open: the server has not closed it.
bool stillOpen(int sock) {
  char byte;
  ssize_t n = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

struct Latency {
  std::vector<double> ms;
  int failed = 0;
};

// Requests spread over a few seconds, so that they meet the server while
// the idle connections are held as well as when they are first opened.
Latency ask(const std::string& path, int requests) {
  Latency l;
  for (int i = 0; i < requests; ++i) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    httplib::Client client("127.0.0.1", 7500);
    client.set_connection_timeout(10);
    client.set_read_timeout(10);
    client.set_decompress(false);
    auto start = Clock::now();
    auto res = client.Get(path, {{"Accept-Encoding", "gzip, br"}});
    // An unknown path under /api/ would get the page shell: only JSON counts.
    if (res && res->status == 200 &&
        res->get_header_value("Content-Type").starts_with("application/json"))
      l.ms.push_back(ms(Clock::now() - start));
    else
      ++l.failed;
  }
  std::sort(l.ms.begin(), l.ms.end());
  return l;
}

void print(const char* when, const std::string& path, const Latency& l) {
  auto at = [&](double p) {
    return l.ms.empty() ? -1.0 : l.ms[std::min(l.ms.size() - 1, size_t(p * double(l.ms.size())))];
  };
  std::printf("%-28s %-22s median %8.1f ms  p95 %8.1f ms  max %8.1f ms  failed %d\n", when,
              path.c_str(), at(0.5), at(0.95), l.ms.empty() ? -1.0 : l.ms.back(), l.failed);
}

}  // namespace
}  // namespace movra

int main(int argc, char** argv) {
  using namespace movra;
  std::string years = "10", perDay = "16", idleText = "2000", tricklingText = "50",
              requestsText = "20", movraPath = MOVRA_BINARY, gen = GEN_JOURNAL_BINARY;
  bench::ParseOptions(argc, argv,
                      {{"--years", &years},
                       {"--per-day", &perDay},
                       {"--idle", &idleText},
                       {"--trickling", &tricklingText},
                       {"--requests", &requestsText},
                       {"--movra", &movraPath},
                       {"--gen-journal", &gen}},
                      "idle_connections [--years N] [--per-day M] [--idle N] [--trickling N] "
                      "[--requests R] [--movra PATH] [--gen-journal PATH]");
  int idle = std::atoi(idleText.c_str()), trickling = std::atoi(tricklingText.c_str());
  int requests = std::max(1, std::atoi(requestsText.c_str()));
  unsetenv("MOVRA_CONFIG");
  signal(SIGPIPE, SIG_IGN);
  // Room for the connections here and in the server, which inherits it.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (httplib::Client("127.0.0.1", 7500).Get("/")) {
    std::fprintf(stderr,
                 "port 7500 already answers: run this in a network namespace of your own\n");
    return 1;
  }

  char pattern[] = "/tmp/movra-idle-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string dir = pattern, log = dir + "/serve.log";
  std::ofstream(dir + "/movra.yaml") << "journal_path: " << dir << "/main.ledger\ndb_path: " << dir
                                     << "/movra.db\nledger_cli: ledger\n";
  if (bench::Wait(bench::Spawn(
          {gen, "--years", years, "--per-day", perDay, "--out", dir + "/main.ledger"}, dir, log)) !=
          0 ||
      bench::Wait(bench::Spawn({movraPath, "update", "-j"}, dir, log)) != 0) {
    std::fprintf(stderr, "generating or syncing the journal failed (%s)\n", log.c_str());
    return 1;
  }
  pid_t server = bench::Spawn({movraPath, "serve"}, dir, log);
  bool ready = false;
  for (int i = 0; i < 2400 && !ready; ++i) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ready = text.find("The reports are ready") != std::string::npos;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ready) {
    std::fprintf(stderr, "the server did not get ready (%s)\n", log.c_str());
    kill(server, SIGTERM);
    bench::Wait(server);
    return 1;
  }

  const std::string status = "/api/status", report = "/api/assets/balance";
  std::printf("journal: %s years, %s purchases a day\n", years.c_str(), perDay.c_str());
  print("no other connections", status, ask(status, requests));
  print("no other connections", report, ask(report, requests));
  long before = bench::ResidentKB(server);

  // Half of the idle connections have asked once and keep the connection
  // for more, asking again before the server's keep-alive time runs out;
  // the other half never send. One the server closes is opened again, so
  // that as many stay open throughout.
  const std::string once = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:7500\r\n\r\n";
  std::vector<int> idleSockets;
  for (int i = 0; i < idle; ++i) {
    int sock = connectTo(7500);
    if (sock < 0) break;
    if (i % 2) (void)!::send(sock, once.data(), once.size(), MSG_NOSIGNAL);
    idleSockets.push_back(sock);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> reopened{0};
  std::thread keeper([&] {
    while (!stop) {
      for (int pause = 0; pause < 30 && !stop; ++pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (size_t i = 0; i < idleSockets.size() && !stop; ++i) {
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(idleSockets[i], buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          ::close(idleSockets[i]);
          idleSockets[i] = connectTo(7500);
          ++reopened;
        }
        if (i % 2 && idleSockets[i] >= 0)
          (void)!::send(idleSockets[i], once.data(), once.size(), MSG_NOSIGNAL);
      }
    }
  });

  std::thread trickler([&] {
    const std::string slow =
        "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:7500\r\nX-Slow: " + std::string(4000, 'a') +
        "\r\n\r\n";
    std::vector<int> socks;
    for (int i = 0; i < trickling; ++i)
      if (int s = connectTo(7500); s >= 0) socks.push_back(s);
    for (size_t at = 0; !stop && at < slow.size(); ++at) {
      for (int s : socks) (void)!::send(s, &slow[at], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int s : socks) ::close(s);
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));

  std::string with =
      std::to_string(idleSockets.size()) + " idle, " + std::to_string(trickling) + " trickling";
  print(with.c_str(), status, ask(status, requests));
  print(with.c_str(), report, ask(report, requests));
  long during = bench::ResidentKB(server);
  stop = true;
  keeper.join();
  size_t open = std::count_if(idleSockets.begin(), idleSockets.end(), stillOpen);
  std::printf("server memory: %.1f MB before, %.1f MB with the connections open, peak %.1f MB\n",
              before / 1024.0, during / 1024.0, bench::PeakKB(server) / 1024.0);
  std::printf("idle connections open at the end: %zu of %zu (%ld opened again meanwhile)\n", open,
              idleSockets.size(), reopened.load());

  trickler.join();
  for (int s : idleSockets)
    if (s >= 0) ::close(s);
  kill(server, SIGTERM);
  bench::Wait(server);
  std::filesystem::remove_all(dir);
  return 0;
}
