// Measures what `movra update -j` adds on top of the `ledger csv` run it is
// built around: generates a journal, then times ledger alone and movra's
// journal sync on the same file, alternating, several runs each.
#include <fcntl.h>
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
#include "log/log.h"
#include "support/process.h"
#include "utils/error.h"

namespace {

// The command line movra's ledger backend runs.
constexpr const char* kCsvFormat =
    "%(quoted(date)),%(quoted(payee)),%(quoted(display_account)),"
    "%(quoted(commodity(scrub(display_amount)))),%(quoted(quantity(scrub(display_amount)))),"
    "%(quoted(to_int(scrub(market(amount,date) * 100000)))),%(quoted(xact.id))\n";

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;     // user and system time of the process and its children
  double ownCpuSeconds = 0;  // the process alone, without its children
  long treeMaxRssKB = 0;     // the process or any child it waited for
  long ownMaxRssKB = 0;      // the process itself, sampled from /proc
  size_t outputLines = 0;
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

// Runs argv in cwd; standard output is read whole into memory (ledger's
// output is held in memory by movra too), standard error is discarded.
Run run(const std::vector<std::string>& argv, const std::string& cwd, bool keepOutput) {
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
    r.outputLines = static_cast<size_t>(std::count(all.begin(), all.end(), '\n'));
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

}  // namespace

int main(int argc, char** argv) {
  std::string years = "10", perDay = "4", movra = MOVRA_BINARY, gen = GEN_JOURNAL_BINARY;
  std::string runsText = "5", backend = "ledger";
  movra::bench::ParseOptions(
      argc, argv,
      {{"--years", &years},
       {"--per-day", &perDay},
       {"--runs", &runsText},
       {"--movra", &movra},
       {"--gen-journal", &gen},
       {"--ledger-cli", &backend}},
      "sync_ratio [--years N] [--per-day M] [--runs R] [--movra PATH] [--gen-journal PATH] "
      "[--ledger-cli ledger|hledger]");
  int runs = std::max(1, std::atoi(runsText.c_str()));
  if (backend != "ledger" && backend != "hledger") {
    std::fprintf(stderr, "--ledger-cli is ledger or hledger, not %s\n", backend.c_str());
    return 2;
  }

  // movra must read the configuration written below, not one named outside.
  unsetenv("MOVRA_CONFIG");

  char pattern[] = "/tmp/movra-sync-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string dir = pattern;
  std::string journal = dir + "/journal.ledger";
  std::string db = dir + "/movra.db";
  std::ofstream(dir + "/movra.yaml") << "journal_path: '" << journal << "'\ndb_path: '" << db
                                     << "'\nledger_cli: " << backend << "\n";

  int failed = 0;
  if (run({gen, "--years", years, "--per-day", perDay, "--out", journal}, dir, false).status != 0) {
    std::fprintf(stderr, "gen_journal failed\n");
    failed = 1;
  }
  std::vector<std::string> ledgerCsv = {"ledger", "-f", journal, "csv", "--csv-format", kCsvFormat};
  // The program movra runs for the backend, as movra runs it.
  std::vector<std::string> ledgerArgs =
      backend == "hledger"
          ? std::vector<std::string>{"hledger", "-f", journal, "--auto", "print", "-Ojson"}
          : ledgerCsv;
  const char* program = backend == "hledger" ? "hledger print" : "ledger csv   ";
  std::vector<std::string> movraArgs = {movra, "update", "-j"};

  std::vector<double> ledgerTimes, movraTimes, ledgerCpu, movraCpu, movraOwnCpu, pairRatios;
  long ledgerRss = 0, movraOwnRss = 0, movraTreeRss = 0;
  size_t postings = 0;
  if (!failed) {
    // One unmeasured run of each warms the page cache and creates the table.
    run(ledgerArgs, dir, true);
    run(movraArgs, dir, false);
    for (int i = 0; i < runs && !failed; ++i) {
      Run l = run(ledgerArgs, dir, true);
      Run m = run(movraArgs, dir, false);
      if (l.status != 0 || m.status != 0) {
        std::fprintf(stderr, "run failed: ledger status %d, movra status %d\n", l.status, m.status);
        failed = 1;
        break;
      }
      postings = l.outputLines;
      ledgerTimes.push_back(l.seconds);
      movraTimes.push_back(m.seconds);
      ledgerCpu.push_back(l.cpuSeconds);
      movraCpu.push_back(m.cpuSeconds);
      movraOwnCpu.push_back(m.ownCpuSeconds);
      pairRatios.push_back(m.seconds / l.seconds);
      ledgerRss = std::max(ledgerRss, l.treeMaxRssKB);
      movraOwnRss = std::max(movraOwnRss, m.ownMaxRssKB);
      movraTreeRss = std::max(movraTreeRss, m.treeMaxRssKB);
    }
  }
  // hledger's JSON has no line per posting; ledger counts them.
  if (!failed && backend == "hledger") postings = run(ledgerCsv, dir, true).outputLines;
  if (!failed) {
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
      std::fprintf(stderr, "movra stored %zu postings, ledger reported %zu\n", stored, postings);
      failed = 1;
    }
  }
  std::filesystem::remove_all(dir);
  if (failed) return 1;

  double l = median(ledgerTimes), m = median(movraTimes);
  double lc = median(ledgerCpu), mc = median(movraCpu), paired = median(pairRatios);
  double own = median(movraOwnCpu);
  std::printf("journal: %s years, %s purchases a day, %zu postings, %d runs each\n", years.c_str(),
              perDay.c_str(), postings, runs);
  std::printf("%s    wall median %.3f s (runs %s)  cpu median %.3f s  peak RSS %.0f MB\n", program,
              l, list(ledgerTimes).c_str(), lc, ledgerRss / 1024.0);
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
  std::printf("target: at most +5 %%\n");
  return 0;
}
