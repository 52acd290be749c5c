// Requests an attacker would send, against the whole server in-process with
// the real ledger and hledger: nothing runs, nothing leaks, nothing outside
// the journal's folder is read or written, and the server keeps answering.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "config/config.h"
#include "db/db.h"
#include "http/body.h"
#include "json/json.h"
#include "ledger/journal_test_util.h"
#include "log/log.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/gzip.h"
#include "support/test_server.h"

namespace movra::http {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJournal = "2023/04/01 Pay\n    Assets:Bank    5 INR\n    Income:Pay\n";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string jsonString(const std::string& text) {
  std::string out;
  json::Serialize(out, [&](json::Writer& w) { return json::String(w, text); });
  return out;
}

std::string fileBody(const std::string& name, const std::string& content) {
  return "{\"name\": " + jsonString(name) + ", \"content\": " + jsonString(content) + "}";
}

// A journal folder (with a journal, a link that leads out and a module a
// python import would run) beside a folder with a secret.
class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = root.path() + "/journal";
    outside = root.path() + "/outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    journal = folder + "/main.ledger";
    std::ofstream(journal) << kJournal;
    std::ofstream(outside + "/secret") << "root:x:0:0:SECRET:/root:/bin/bash\n";
    std::ofstream(outside + "/o.ledger") << "2023/01/02 OUTSIDE\n    Assets:OUTSIDE    1 INR\n"
                                            "    Assets:Y\n";
    fs::create_symlink(outside + "/secret", folder + "/evil.ledger");
    fs::create_symlink(outside, folder + "/outdir");
    marker = root.path() + "/ran";
    std::ofstream(folder + "/movra_probe.py") << "open(\"" << marker << "\", \"w\").write(\"x\")\n";
    log::SetSinkForTesting(&logs);
    db = db::Database::Open(root.path() + "/movra.db");
    model::MigrateServeTables(*db);
    start("ledger");
  }
  void TearDown() override {
    server.reset();
    log::SetSinkForTesting(nullptr);
  }
  void start(const std::string& cli) {
    server.reset();
    state = std::make_unique<store::Store>(
        db, config::Config::FromString("journal_path: " + journal + "\nledger_cli: " + cli));
    server = std::make_unique<testing::TestServer>(*state);
  }
  httplib::Result post(const std::string& path, const std::string& body,
                       const httplib::Headers& headers = {}) {
    return server->client().Post(path.c_str(), headers, body, "application/json");
  }

  testing::TempDir root;
  std::string folder, outside, journal, marker, logs;
  db::DB db;
  std::unique_ptr<store::Store> state;
  std::unique_ptr<testing::TestServer> server;
};

TEST_F(Hostile, EditorTextThatRunsCodeOrReadsOutsideIsRefused) {
  const std::string texts[] = {
      "python\n    import os\n    os.system(\"touch " + marker + "\")\n",
      "--import " + folder + "/movra_probe.py\n",
      "--output " + marker + "\n",
      "include " + outside + "/secret\n",
      "include ../outside/o.ledger\n",
      "include evil.ledger\n",
      "include outdir/o.ledger\n",
      "include " + outside + "/*\n",
  };
  for (std::string cli : {"ledger", "hledger"}) {
    start(cli);
    for (const auto& text : texts) {
      for (std::string route : {"/api/editor/validate", "/api/editor/save"}) {
        auto res = post(route, fileBody("main.ledger", std::string(kJournal) + text));
        ASSERT_TRUE(res) << route;
        EXPECT_EQ(res->status, 400) << cli << route << text << res->body;
        EXPECT_NE(res->body.find("{\"error\":\"line 4: "), std::string::npos) << res->body;
        EXPECT_EQ(res->body.find("SECRET"), std::string::npos) << res->body;
        EXPECT_EQ(res->body.find("OUTSIDE"), std::string::npos) << res->body;
        EXPECT_FALSE(fs::exists(marker)) << cli << route << text;
        EXPECT_EQ(slurp(journal), kJournal);
      }
    }
  }
  // The same include, once the saved file holds it, may stay.
  std::ofstream(journal) << kJournal << "include ../outside/o.ledger\n";
  auto kept =
      post("/api/editor/validate",
           fileBody("main.ledger", std::string("include ../outside/o.ledger\n") + kJournal));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 200) << kept->body;
}

TEST_F(Hostile, BodiesAreBoundedAndMustBeUTF8) {
  // 100 MB of spaces squeezed to about 100 KB: httplib would inflate it all.
  std::string bomb = testing::GzipRepeated(' ', size_t(100) << 20);
  auto res = post("/api/editor/validate", bomb, {{"Content-Encoding", "gzip"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413) << res->body;
  auto big = post("/api/editor/validate", std::string(kMaxBody + 1, ' '));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);

  auto bad = post("/api/templates/upsert", "{\"name\": \"\xFF\xFE\", \"content\": \"x\"}");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400) << bad->body;
  auto list = server->Get("/api/templates");
  ASSERT_TRUE(list);
  EXPECT_TRUE(IsUTF8(list->body));
  EXPECT_EQ(list->body.find("\xFF"), std::string::npos);
  auto good = post("/api/templates/upsert", "{\"name\": \"café\", \"content\": \"x\"}");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200) << good->body;
}

TEST_F(Hostile, RangesAreBoundedAndIfRangeIsHonoured) {
  auto whole = server->Get("/static/");
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  std::string etag = whole->get_header_value("ETag");
  auto client = server->client();
  std::string many = "bytes=0-0";
  for (int i = 0; i < 2000; ++i) many += ",0-";
  struct Case {
    httplib::Headers headers;
    int status;
  } cases[] = {
      {{{"Range", "bytes=0-9"}}, 206},
      {{{"Range", "bytes=0-9"}, {"If-Range", etag}}, 206},
      {{{"Range", "bytes=0-9"}, {"If-Range", "\"another\""}}, 200},
      {{{"Range", "bytes=0-9"}, {"If-Range", "W/" + etag}}, 200},
      {{{"Range", "bytes=0-9"}, {"If-Range", "Mon, 01 Jan 2001 00:00:00 GMT"}}, 200},
      {{{"Range", many}}, 200},
  };
  for (const auto& c : cases) {
    auto res = client.Get("/static/", c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.headers.begin()->second.substr(0, 40);
    if (c.status == 200) {
      EXPECT_EQ(res->body, whole->body);
    }
  }
  // An API answer is never cut into ranges.
  auto api = client.Get("/api/ledger", {{"Range", "bytes=0-1"}});
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 200);
  EXPECT_EQ(api->body.substr(0, 1), "{");
}

// A `ledger` that takes its time, or never ends.
class SlowLedger {
 public:
  explicit SlowLedger(const std::string& delay)
      : path_(bin_.path() + ":" + std::string(std::getenv("PATH"))) {
    // The wait runs in a program of its own, as a wrapper's programs do.
    std::string script = bin_.Write("ledger", "#!/bin/sh\nsleep " + delay + " &\necho $! > " +
                                                  sleeperFile() +
                                                  "\nwait\nexec /usr/bin/ledger \"$@\"\n");
    ::chmod(script.c_str(), 0755);
  }

  std::string sleeperFile() const { return bin_.path() + "/sleeper"; }

  // Whether the script's waiting program has ended (a zombie counts: only
  // its parent's end lets it go).
  bool SleeperEnded() const {
    std::ifstream pid(sleeperFile());
    std::string id;
    if (!(pid >> id)) return false;
    for (int i = 0; i < 100; ++i) {
      std::ifstream stat("/proc/" + id + "/stat");
      std::string line;
      if (!std::getline(stat, line)) return true;
      auto close = line.rfind(')');
      if (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z')
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  testing::TempDir bin_;
  testing::ScopedPath path_;
};

TEST_F(Hostile, ReportsAreAnsweredWhileTheJournalProgramRuns) {
  SlowLedger slow("2");
  std::atomic<bool> syncDone{false};
  std::thread sync([&] {
    auto res = post("/api/sync", "{\"journal\": true}");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    syncDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto report = server->Get("/api/ledger");
  bool answeredDuringSync = !syncDone;
  sync.join();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  EXPECT_TRUE(answeredDuringSync) << "the report waited for the accounting program";
  EXPECT_NE(server->Get("/api/ledger")->body.find("Income:Pay"), std::string::npos);
}

TEST_F(Hostile, AHungJournalProgramIsStoppedAndNamed) {
  SlowLedger hung("600");
  testing::ScopedEnv limit("MOVRA_PROGRAM_TIME_LIMIT", "0.5");
  auto res = post("/api/sync", "{\"journal\": true}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(
      res->body,
      "{\"success\":false,\"error\":\"ledger did not finish within 500 ms and was stopped\"}");
  EXPECT_TRUE(hung.SleeperEnded()) << "the program the journal program started outlived it";
  auto validated = post("/api/editor/validate", fileBody("", kJournal));
  ASSERT_TRUE(validated);
  EXPECT_NE(validated->body.find("ledger did not finish within 500 ms"), std::string::npos);
  EXPECT_EQ(server->Get("/api/ledger")->status, 200);
}

}  // namespace
}  // namespace movra::http
