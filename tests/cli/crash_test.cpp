// movra killed (SIGKILL) at random moments of its writes: `movra update`
// during the journal and market steps, the server during editor saves. What
// is left on disk must be the old or the new state, never a mix, and the next
// run must carry on from it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/process.h"
#include "config/config.h"
#include "db/db.h"
#include "editor/editor.h"
#include "editor/temporary.h"
#include "http/server.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/marketsim.h"
#include "support/tempdir.h"

namespace movra::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kSample = std::string(MOVRA_SOURCE_DIR) + "/examples/sample/";
const std::string kOldJournal = readFile(kSample + "personal.ledger");
const std::string kNewJournal = kOldJournal +
                                "\n2024/05/10 Market\n"
                                "    Expenses:Food    1234 INR\n"
                                "    Assets:Checking\n";

// The rows of every table, grouped by the key one step replaces whole: a
// commodity's prices, a fund's holdings; the other tables are one key each.
// Row ids are left out (a refill numbers its rows anew); postings keep
// their order, the other rows are sorted.
using Content = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

Content readContent(const std::string& dbPath) {
  const std::map<std::string, std::vector<std::string>> keys = {
      {"prices", {"commodity_type", "commodity_id"}},
      {"portfolios", {"commodity_type", "parent_commodity_id"}}};
  Content content;
  auto db = db::Database::Open(dbPath);
  db->With([&](db::Conn& c) {
    std::vector<std::string> tables;
    c.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", {},
            [&](const db::Row& r) { tables.push_back(r.Text(0)); });
    for (const auto& table : tables) {
      // The moment a sync read the journal and the count of the
      // database's changes differ from run to run; the postings that the
      // last sync replaced are nobody's to read, only the next sync's to
      // drop.
      if (table == "journal_read" || table == "data_generation" || table == "postings_replaced")
        continue;
      std::vector<std::string> columns;
      c.Query("PRAGMA table_info(`" + table + "`)", {}, [&](const db::Row& r) {
        if (r.Text(1) != "id") columns.push_back(r.Text(1));
      });
      auto joined = [](const std::vector<std::string>& cols) {
        std::string sql = "''";
        for (const auto& col : cols) sql += " || quote(`" + col + "`) || '|'";
        return sql;
      };
      auto key = keys.contains(table) ? joined(keys.at(table)) : std::string("''");
      std::string order = table == "postings" ? " ORDER BY id" : "";
      auto& rows = content[table];
      c.Query("SELECT " + key + ", " + joined(columns) + " FROM `" + table + "`" + order, {},
              [&](const db::Row& r) { rows[r.Text(0)].push_back(r.Text(1)); });
      for (auto& [k, list] : rows)
        if (table != "postings") std::sort(list.begin(), list.end());
    }
  });
  return content;
}

void copyDatabase(const fs::path& from, const fs::path& to) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path source = from.string() + suffix, target = to.string() + suffix;
    fs::remove(target);
    if (fs::exists(source)) fs::copy_file(source, target);
  }
}

// A seed of its own each run, in the output, so that a failure can be rerun.
std::mt19937 seeded(const char* what) {
  unsigned seed = std::random_device{}();
  if (const char* fixed = std::getenv("MOVRA_CRASH_SEED")) seed = std::stoul(fixed);
  std::cout << what << ": seed " << seed << " (MOVRA_CRASH_SEED)\n";
  return std::mt19937(seed);
}

TEST(UpdateKilled, EveryKeyHoldsItsOldOrNewRowsAndTheNextUpdateSucceeds) {
  TempDir dir;
  std::string yaml = readFile(kSample + "movra.yaml");
  const std::string list = "commodities:\n";
  ASSERT_NE(yaml.find(list), std::string::npos);
  yaml.insert(yaml.find(list) + list.size(),
              "  - {name: AAPL, type: stock, code: AAPL}\n"
              "  - {name: NPS_HDFC_E, type: nps, code: SM008001}\n");
  dir.write("movra.yaml", yaml);
  const fs::path db = dir.path() / "movra.db", oldDB = dir.path() / "old.db";

  // The old state: the old journal and the markets of one day; the new one:
  // a transaction more and a month more of prices.
  testsupport::MarketSim before({"--today", "2024-06-14"}), after({"--today", "2024-07-15"});
  auto env = [](const testsupport::MarketSim& sim) {
    std::map<std::string, std::string> vars;
    for (const auto& v : sim.Environment())
      vars[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
    return vars;
  };
  dir.write("personal.ledger", kOldJournal);
  ProcessResult first = RunMovra({"update"}, dir.path(), env(before));
  ASSERT_EQ(first.status, 0) << first.err;
  copyDatabase(db, oldDB);
  const Content oldContent = readContent(db.string());

  dir.write("personal.ledger", kNewJournal);
  auto start = Clock::now();
  ProcessResult second = RunMovra({"update"}, dir.path(), env(after));
  auto length = Clock::now() - start;
  ASSERT_EQ(second.status, 0) << second.err;
  const Content newContent = readContent(db.string());
  for (const char* table : {"postings", "prices", "portfolios", "ciis"})
    ASSERT_TRUE(newContent.contains(table)) << table;
  ASSERT_NE(oldContent.at("postings"), newContent.at("postings"));
  ASSERT_NE(oldContent.at("prices"), newContent.at("prices"));

  auto rng = seeded("update");
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(length).count());
  int mixed = 0;
  constexpr int kKills = 12;
  for (int kill = 0; kill < kKills; ++kill) {
    copyDatabase(oldDB, db);
    long at = moment(rng);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(at) + " us");
    pid_t pid = StartProcess({MOVRA_BINARY, "update"}, dir.path(), env(after));
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    ::kill(pid, SIGKILL);
    WaitProcess(pid);

    Content left = readContent(db.string());
    bool anyOld = false, anyNew = false;
    for (const auto& [table, rows] : newContent) {
      std::map<std::string, std::vector<std::string>> none;
      const auto& was = oldContent.contains(table) ? oldContent.at(table) : none;
      const auto& now = left.contains(table) ? left.at(table) : none;
      std::set<std::string> keys;
      for (const auto* side : {&was, &rows, &now})
        for (const auto& [k, v] : *side) keys.insert(k);
      for (const auto& k : keys) {
        auto find = [&](const auto& side) {
          auto it = side.find(k);
          return it == side.end() ? std::vector<std::string>{} : it->second;
        };
        auto got = find(now);
        bool isOld = got == find(was), isNew = got == find(rows);
        anyOld |= isOld && !isNew;
        anyNew |= isNew && !isOld;
        EXPECT_TRUE(isOld || isNew) << table << " key " << k << ": " << got.size()
                                    << " rows, neither the old nor the new ones";
      }
    }
    mixed += anyOld && anyNew;

    ProcessResult next = RunMovra({"update"}, dir.path(), env(after));
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(readContent(db.string()) == newContent);
  }
  std::cout << kKills << " kills over " << std::chrono::duration<double>(length).count()
            << " s runs, " << mixed << " between steps\n";
}

size_t postingCount(const std::string& dbPath) {
  size_t n = 0;
  db::Database::Open(dbPath)->With([&](db::Conn& c) {
    c.Query("SELECT count(*) FROM postings", {},
            [&](const db::Row& r) { n = static_cast<size_t>(r.Int(0)); });
  });
  return n;
}

// A write of the postings cut short leaves the database as it was but its
// log written after the journal: the server that starts next must still see
// that the tables do not hold the journal as it is, and sync it.
TEST(UpdateKilled, TheServerStartedNextSyncsAJournalWhoseWriteWasCut) {
  TempDir dir;
  const std::string journal = dir.write("personal.ledger", kOldJournal);
  const std::string dbPath = dir.file("movra.db");
  dir.write("movra.yaml", "journal_path: personal.ledger\ndb_path: movra.db\n");
  ProcessResult first = RunMovra({"update", "-j"}, dir.path());
  ASSERT_EQ(first.status, 0) << first.err;
  const size_t before = postingCount(dbPath);

  // Enough postings that their write spills into the log before it commits.
  std::string large;
  for (int i = 0; i < 20000; ++i)
    large += "2023/04/01 Shop " + std::to_string(i) +
             "\n    Expenses:Food    10 INR\n    Expenses:Fuel    5 INR\n    Assets:Checking\n";
  dir.write("personal.ledger", large);
  const fs::path wal = dbPath + "-wal";
  bool cut = false;
  for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
    std::error_code ec;
    auto walSize = fs::file_size(wal, ec);
    if (ec) walSize = 0;
    pid_t pid = StartProcess({MOVRA_BINARY, "update", "-j"}, dir.path());
    for (;;) {
      auto size = fs::file_size(wal, ec);
      if (!ec && size > walSize) {
        ::kill(pid, SIGKILL);
        cut = true;
        break;
      }
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (pid > 0) WaitProcess(pid);
    if (cut) cut = postingCount(dbPath) == before;
    if (!cut) {
      // The write got through: back to the old tables, and again.
      dir.write("personal.ledger", kOldJournal);
      ASSERT_EQ(RunMovra({"update", "-j"}, dir.path()).status, 0);
      dir.write("personal.ledger", large);
    }
  }
  ASSERT_TRUE(cut) << "no update was killed amid its write";

  {
    store::Store store(db::Database::Open(dbPath),
                       config::Config::FromString("journal_path: '" + journal + "'"));
    model::MigrateServeTables(store.db());
    if (cli::PrepareServe(store)) cli::CatchUp(store);
  }
  EXPECT_EQ(postingCount(dbPath), 60000u);
}

// The server, started as `movra serve` starts it (leftovers removed, a
// journal that differs from the one the database holds synced) but on a free port, in a child
// process that the test kills.
class ServerProcess {
 public:
  ServerProcess(const std::string& yaml, const std::string& dbPath) {
    int ports[2];
    if (pipe(ports) != 0) throw std::runtime_error("pipe");
    std::cout.flush();  // else the child's exit writes the test's output again
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      close(ports[0]);
      auto config = config::Config::FromString(yaml);
      store::Store store(db::Database::Open(dbPath), config);
      model::MigrateServeTables(store.db());
      if (cli::PrepareServe(store)) cli::CatchUp(store);
      http::Server srv;
      http::Setup(srv, store, "127.0.0.1");
      http::Serve(srv, "127.0.0.1", 0, [&](int port) {
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
      });
      _exit(0);
    }
    close(ports[1]);
    pollfd p{ports[0], POLLIN, 0};
    if (poll(&p, 1, 30000) != 1 || read(ports[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(ports[0]);
  }
  ~ServerProcess() { Kill(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    WaitProcess(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

std::string saveBody(const std::string& content, const std::string& base) {
  rapidjson::StringBuffer body;
  rapidjson::Writer<rapidjson::StringBuffer> w(body);
  w.StartObject();
  w.Key("name");
  w.String("personal.ledger");
  w.Key("content");
  w.String(content.data(), static_cast<rapidjson::SizeType>(content.size()));
  w.Key("base");
  w.String(base.c_str());
  w.EndObject();
  return body.GetString();
}

TEST(ServerKilled, TheJournalHoldsTheOldOrNewTextAndTheBackupExists) {
  TempDir dir;
  const std::string journal = dir.write("personal.ledger", kOldJournal);
  const std::string dbPath = dir.file("movra.db");
  std::string yaml = readFile(kSample + "movra.yaml");
  const std::string relative = "journal_path: personal.ledger";
  yaml.replace(yaml.find(relative), relative.size(), "journal_path: '" + journal + "'");
  yaml.replace(yaml.find("db_path: movra.db"), 17, "db_path: '" + dbPath + "'");
  dir.write("movra.yaml", yaml);
  ProcessResult first = RunMovra({"update", "-j"}, dir.path());
  ASSERT_EQ(first.status, 0) << first.err;

  auto ledger = [](int port) {
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get("/api/ledger");
    return res && res->status == 200 ? res->body : std::string("no answer");
  };
  auto save = [&](int port, const std::string& text) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60);
    auto res = c.Post("/api/editor/save", saveBody(text, editor::ContentHash(readFile(journal))),
                      "application/json");
    return res && res->status == 200 && res->body.find("\"saved\":true") != std::string::npos;
  };
  auto backups = [&] {
    std::map<std::string, std::string> found;  // name → text
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (editor::IsBackupOf(e.path().filename().string(), "personal.ledger"))
        found[e.path().filename().string()] = readFile(e.path());
    return found;
  };

  // The answers for each text, and how long a save takes.
  std::map<std::string, std::string> answers;
  Clock::duration length{};
  {
    ServerProcess server(yaml, dbPath);
    ASSERT_NE(server.port(), 0);
    answers[kOldJournal] = ledger(server.port());
    auto start = Clock::now();
    ASSERT_TRUE(save(server.port(), kNewJournal));
    length = Clock::now() - start;
    answers[kNewJournal] = ledger(server.port());
  }
  ASSERT_NE(answers[kOldJournal], answers[kNewJournal]);

  auto rng = seeded("save");
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(length).count());
  constexpr int kKills = 12;
  for (int kill = 0; kill < kKills; ++kill) {
    const std::string was = readFile(journal);
    const std::string& want = was == kNewJournal ? kOldJournal : kNewJournal;
    const auto backupsBefore = backups();
    long at = moment(rng);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(at) + " us");
    bool saved = false;
    {
      ServerProcess server(yaml, dbPath);
      ASSERT_NE(server.port(), 0);
      // The server started on what the last one left: tables follow the file.
      EXPECT_EQ(ledger(server.port()), answers[was]);
      std::thread client([&] { saved = save(server.port(), want); });
      std::this_thread::sleep_for(std::chrono::microseconds(at));
      server.Kill();
      client.join();
    }
    const std::string is = readFile(journal);
    EXPECT_TRUE(is == was || is == want) << "the journal holds neither text";
    if (saved) {
      EXPECT_EQ(is, want) << "a save answered as done is lost";
    }
    if (is == want) {
      bool backedUp = false;
      for (const auto& [name, text] : backups())
        backedUp |= !backupsBefore.contains(name) && text == was;
      EXPECT_TRUE(backedUp) << "the journal was replaced without a backup of the old text";
    }
  }
  ServerProcess server(yaml, dbPath);
  EXPECT_EQ(ledger(server.port()), answers[readFile(journal)]);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(editor::kTempPrefix))
        << e.path() << " left behind";
}

}  // namespace
}  // namespace movra::testing
