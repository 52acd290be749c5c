// Measures what `movra update -j` adds on top of the accounting-program run
// it is built around (`ledger csv`, or `hledger print -Ojson`): generates a
// journal of each size, then times the program alone and movra's journal
// sync on the same file, alternating, several runs each, for each backend.
// With --server, a sync through the server as well: `movra serve` on the
// same database (port 7500), a POST "/api/sync" of the journal timed from
// the request to the answer, again in turn with the program alone.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/db.h"
#include "ledger/backends.h"
#include "log/log.h"
#include "support/process.h"
#include "utils/error.h"

namespace {

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;     // user and system time of the process and its children
  double ownCpuSeconds = 0;  // the process alone, without its children
  long treeMaxRssKB = 0;     // the process or any child it waited for
  long ownMaxRssKB = 0;      // the process itself, sampled from /proc
  // Postings in the output: lines of ledger's CSV, accounts in hledger's JSON.
  size_t postings = 0;
  int status = -1;
};

// User plus system time of the process itself, from /proc/<pid>/stat; read
// while the process is a zombie, so that nothing of its run is missed.
double ownCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double ticks = 0;
  // Fields after the command name start at field 3; utime and stime are 14 and 15.
  for (int field = 3; field <= 15 && fields >> f; ++field)
    if (field >= 14) ticks += std::strtod(f.c_str(), nullptr);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs argv in cwd; standard output is read whole into memory and counted,
// standard error is discarded.
Run run(const std::vector<std::string>& argv, const std::string& cwd, bool keepOutput,
        bool json = false) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(keepOutput ? out[1] : devnull, 1);
    dup2(devnull, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);

  Run r;
  // A reader thread drains the pipe while this one samples the peak memory.
  std::thread reader([&] {
    std::vector<char> buf(1 << 20);
    ssize_t n;
    std::string all;
    while ((n = read(out[0], buf.data(), buf.size())) > 0) all.append(buf.data(), n);
    r.postings = json ? countOf(all, "\"paccount\"")
                      : static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
    close(out[0]);
  });
  int status = 0;
  rusage usage{};
  for (;;) {
    long hwm = movra::bench::PeakKB(pid);
    if (hwm > 0) r.ownMaxRssKB = std::max(r.ownMaxRssKB, hwm);
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      r.ownCpuSeconds = ownCpu(pid);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  reader.join();
  r.treeMaxRssKB = usage.ru_maxrss;
  r.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Starts `movra serve` in dir and waits until it has built every answer
// ("The reports are ready" in its log); -1 when it does not get there.
pid_t startServer(const std::string& movra, const std::string& dir) {
  std::string logPath = dir + "/serve.log";
  // The log of a server before must not be taken for this one's before the
  // child truncates it.
  std::filesystem::remove(logPath);
  pid_t pid = fork();
  if (pid == 0) {
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(log, 1);
    dup2(log, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(movra.c_str(), movra.c_str(), "serve", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 6000; ++i) {
    std::ifstream in(logPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("The reports are ready") != std::string::npos) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Seconds from a POST "/api/sync" of the journal to its answer; -1 on
// failure, said on standard error.
double serverSync() {
  httplib::Client client("127.0.0.1", 7500);
  client.set_read_timeout(600, 0);
  auto start = std::chrono::steady_clock::now();
  auto res = client.Post("/api/sync", R"({"journal": true})", "application/json");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (res && res->status == 200) return seconds;
  if (res)
    std::fprintf(stderr, "POST /api/sync answered %d: %s\n", res->status, res->body.c_str());
  else
    std::fprintf(stderr, "POST /api/sync failed after %.1f s: %s\n", seconds,
                 httplib::to_string(res.error()).c_str());
  return -1;
}

// Waits until the server spends no more CPU: the answers a sync's
// publication builds after it answered would otherwise slow the next run of
// the program alone, and flatter the ratio.
void waitIdle(pid_t server) {
  double last = ownCpu(server);
  int quiet = 0;
  for (int i = 0; i < 1200 && quiet < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double now = ownCpu(server);
    quiet = now - last < 0.005 ? quiet + 1 : 0;
    last = now;
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string list(const std::vector<double>& v) {
  std::ostringstream s;
  for (size_t i = 0; i < v.size(); ++i)
    s << (i ? " " : "") << std::fixed << std::setprecision(2) << v[i];
  return s.str();
}

[[noreturn]] void usage(const std::string& why) {
  std::fprintf(stderr,
               "%s\nusage: sync_ratio [--years N] [--per-day M[,M...]] [--backend "
               "ledger|hledger[,...]] [--runs R] [--movra PATH] [--gen-journal PATH] [--server]\n",
               why.c_str());
  std::exit(2);
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> parts;
  std::stringstream in(list);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Measures one backend on the journal in dir; false when a run failed or
// movra stored another number of postings than the program printed.
bool measure(const std::string& backend, const std::string& dir, const std::string& years,
             const std::string& perDay, const std::string& movra, int runs, bool server) {
  std::string journal = dir + "/journal.ledger";
  std::string db = dir + "/movra-" + backend + ".db";
  std::filesystem::remove(db);
  std::ofstream(dir + "/movra.yaml") << "journal_path: '" << journal << "'\ndb_path: '" << db
                                     << "'\nledger_cli: " << backend << "\n";
  bool json = backend == "hledger";
  std::vector<std::string> programArgs =
      json ? std::vector<std::string>{"hledger", "-f", journal, "--auto", "print", "-Ojson"}
           : std::vector<std::string>{"ledger", "-f",           journal,
                                      "csv",    "--csv-format", movra::ledger::kLedgerCSVFormat};
  std::vector<std::string> movraArgs = {movra, "update", "-j"};

  std::vector<double> programTimes, movraTimes, programCpu, movraCpu, movraOwnCpu, pairRatios;
  long programRss = 0, movraOwnRss = 0, movraTreeRss = 0;
  size_t postings = 0;
  // One unmeasured run of each warms the page cache and creates the table.
  run(programArgs, dir, true, json);
  run(movraArgs, dir, false);
  for (int i = 0; i < runs; ++i) {
    Run l = run(programArgs, dir, true, json);
    Run m = run(movraArgs, dir, false);
    if (l.status != 0 || m.status != 0) {
      std::fprintf(stderr, "run failed: %s status %d, movra status %d\n", backend.c_str(), l.status,
                   m.status);
      return false;
    }
    postings = l.postings;
    programTimes.push_back(l.seconds);
    movraTimes.push_back(m.seconds);
    programCpu.push_back(l.cpuSeconds);
    movraCpu.push_back(m.cpuSeconds);
    movraOwnCpu.push_back(m.ownCpuSeconds);
    pairRatios.push_back(m.seconds / l.seconds);
    programRss = std::max(programRss, l.treeMaxRssKB);
    movraOwnRss = std::max(movraOwnRss, m.ownMaxRssKB);
    movraTreeRss = std::max(movraTreeRss, m.treeMaxRssKB);
  }
  // A sync that finishes fast but loads nothing must not pass as fast.
  size_t stored = 0;
  try {
    auto database = movra::db::Database::Open(db);
    database->With([&](movra::db::Conn& c) {
      c.Query("SELECT count(*) FROM postings", {},
              [&](const movra::db::Row& r) { stored = static_cast<size_t>(r.Int(0)); });
    });
  } catch (const movra::Error& e) {
    std::fprintf(stderr, "reading the database: %s\n", e.what());
  }
  if (stored != postings) {
    std::fprintf(stderr, "movra stored %zu postings, %s printed %zu\n", stored, backend.c_str(),
                 postings);
    return false;
  }

  double l = median(programTimes), m = median(movraTimes);
  double lc = median(programCpu), mc = median(movraCpu), paired = median(pairRatios);
  double own = median(movraOwnCpu);
  const char* name = json ? "hledger print" : "ledger csv";
  std::printf("journal: %s years, %s purchases a day, %zu postings, backend %s, %d runs each\n",
              years.c_str(), perDay.c_str(), postings, backend.c_str(), runs);
  std::printf("%-16s wall median %.3f s (runs %s)  cpu median %.3f s  peak RSS %.0f MB\n", name, l,
              list(programTimes).c_str(), lc, programRss / 1024.0);
  std::printf(
      "movra update -j  wall median %.3f s (runs %s)  cpu median %.3f s  peak RSS %.0f MB movra, "
      "%.0f MB with %s\n",
      m, list(movraTimes).c_str(), mc, movraOwnRss / 1024.0, movraTreeRss / 1024.0,
      backend.c_str());
  std::printf("ratio (wall, median of run pairs) %.3f: movra adds %+.1f %% to %s's time\n", paired,
              (paired - 1) * 100, backend.c_str());
  std::printf("ratio (cpu, %s's included)    %.3f: movra adds %+.1f %%\n", backend.c_str(), mc / lc,
              (mc / lc - 1) * 100);
  std::printf("movra's own cpu  median %.3f s: %.1f %% of %s's cpu\n", own, own / lc * 100,
              backend.c_str());
  std::printf("target: wall ratio at most 1.03\n\n");
  std::fflush(stdout);
  if (!server) return true;

  pid_t serve = startServer(movra, dir);
  if (serve < 0) {
    std::fprintf(stderr, "movra serve did not get ready: see %s/serve.log\n", dir.c_str());
    return false;
  }
  std::vector<double> alone, synced, ratios;
  bool ok = serverSync() > 0;  // unmeasured, as above
  for (int i = 0; i < runs && ok; ++i) {
    waitIdle(serve);
    Run l = run(programArgs, dir, true, json);
    if (l.status != 0) std::fprintf(stderr, "%s alone exited with %d\n", name, l.status);
    waitIdle(serve);
    double m = serverSync();
    ok = l.status == 0 && m > 0;
    alone.push_back(l.seconds);
    synced.push_back(m);
    ratios.push_back(m / l.seconds);
  }
  kill(serve, SIGTERM);
  waitpid(serve, nullptr, 0);
  if (!ok) {
    std::fprintf(stderr, "a sync through the server failed: see %s/serve.log\n", dir.c_str());
    return false;
  }
  std::printf("%-16s wall median %.3f s (runs %s)\n", name, median(alone), list(alone).c_str());
  std::printf("POST /api/sync   wall median %.3f s (runs %s)\n", median(synced),
              list(synced).c_str());
  std::printf("ratio (wall, median of run pairs) %.3f: the server's sync adds %+.1f %% to %s's\n",
              median(ratios), (median(ratios) - 1) * 100, backend.c_str());
  std::printf("target: wall ratio at most 1.03\n\n");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string years = "10", perDays = "4,15", backends = "ledger,hledger", movra = MOVRA_BINARY,
              gen = GEN_JOURNAL_BINARY;
  int runs = 5;
  bool server = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--server") {
      server = true;
      continue;
    }
    if (i + 1 >= argc) usage("missing value for " + arg);
    std::string value = argv[++i];
    if (arg == "--years")
      years = value;
    else if (arg == "--per-day")
      perDays = value;
    else if (arg == "--backend")
      backends = value;
    else if (arg == "--runs")
      runs = std::max(1, std::atoi(value.c_str()));
    else if (arg == "--movra")
      movra = value;
    else if (arg == "--gen-journal")
      gen = value;
    else
      usage("unknown argument " + arg);
  }
  for (const auto& b : split(backends))
    if (b != "ledger" && b != "hledger") usage("unknown backend " + b);

  // movra must read the configuration written below, not one named outside.
  unsetenv("MOVRA_CONFIG");

  char pattern[] = "/tmp/movra-sync-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string dir = pattern;
  int failed = 0;
  for (const auto& perDay : split(perDays)) {
    if (run({gen, "--years", years, "--per-day", perDay, "--out", dir + "/journal.ledger"}, dir,
            false)
            .status != 0) {
      std::fprintf(stderr, "gen_journal failed\n");
      failed = 1;
      break;
    }
    for (const auto& backend : split(backends))
      if (!measure(backend, dir, years, perDay, movra, runs, server)) failed = 1;
  }
  std::filesystem::remove_all(dir);
  return failed;
}
