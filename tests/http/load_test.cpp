// The whole server under load: many clients reading every GET route while
// journal syncs and editor saves replace the tables beneath them. Every
// answer must be whole and belong to one journal, the old or the new.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "editor/editor.h"
#include "http/routes.h"
#include "log/log.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/marketsim.h"
#include "support/scoped_env.h"
#include "support/tempdir.h"
#include "support/test_server.h"
#include "sync/sync.h"
#include "utils/time.h"

namespace movra::http {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Answer {
  int status = 0;
  std::string body;
  bool operator==(const Answer&) const = default;
};

// The editor's file list names the backups, which every save adds to; the
// rest of it must follow the journal like any other answer.
std::string withoutVersions(const std::string& body) {
  rapidjson::Document doc;
  doc.Parse(body.data(), body.size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("files")) return body;
  for (auto& file : doc["files"].GetArray())
    if (file.IsObject()) file.RemoveMember("versions");
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  doc.Accept(w);
  return out.GetString();
}

const std::string kStarted = timetext::FormatRFC3339Seconds(Time::Now());

// Answers that carry the moment they were computed ("date" of the
// allocation's aggregates) carry a time of the test run, later than any
// date of the journals: it stands as NOW, so that answers of different
// seconds compare.
std::string clockReadings(std::string body, const std::string& from) {
  constexpr size_t kLength = sizeof "2026-01-01T00:00:00Z" - 1;
  for (size_t at = body.find('"'); at != std::string::npos && at + kLength + 1 < body.size();
       at = body.find('"', at + 1)) {
    std::string_view text(body.data() + at + 1, kLength);
    if (body[at + kLength + 1] == '"' && text[10] == 'T' && text[19] == 'Z' && text >= from)
      body.replace(at + 1, kLength, "NOW");
  }
  return body;
}

// A GET as a browser sends it: gzip accepted, the client inflating the answer
// (a cut stream fails the request).
std::optional<Answer> get(httplib::Client& client, const std::string& path) {
  auto res = client.Get(path, {{"Accept-Encoding", "gzip"}});
  if (!res) return std::nullopt;
  std::string body = path == "/api/editor/files" ? withoutVersions(res->body) : res->body;
  return Answer{res->status, clockReadings(std::move(body), kStarted)};
}

std::vector<std::string> getRoutes(store::Store& store) {
  std::vector<std::string> paths;
  for (const auto& route : Routes(store))
    // The status route counts publications: every sync moves it.
    if (route.Method == "GET" && route.Path.starts_with("/api/") && route.Path != kStatusPath)
      paths.emplace_back(route.Path);
  return paths;
}

TEST(Load, SixteenClientsSeeTheOldOrTheNewJournalWhileSyncsAndSavesRepeat) {
  testsupport::MarketSim sim({"--today", "2024-06-14"});
  sim.ExportURLs();
  std::string logs;
  log::SetSinkForTesting(&logs);
  testing::TempDir dir;
  const std::string sample = std::string(MOVRA_SOURCE_DIR) + "/examples/sample/";
  const std::string oldText = readFile(sample + "personal.ledger");
  const std::string newText = oldText +
                              "\n2024/05/10 Market\n"
                              "    Expenses:Food    1234 INR\n"
                              "    Assets:Checking\n"
                              "\n2024/05/11 Fund purchase\n"
                              "    Assets:Equity:NIFTY    10 NIFTY @ 200 INR\n"
                              "    Assets:Checking\n";
  const std::string journal = dir.write("personal.ledger", oldText);
  std::string yaml = readFile(sample + "movra.yaml");
  const std::string relative = "journal_path: personal.ledger";
  ASSERT_NE(yaml.find(relative), std::string::npos);
  yaml.replace(yaml.find(relative), relative.size(), "journal_path: '" + journal + "'");

  auto db = db::Database::Open(dir.file("movra.db"));
  model::MigrateServeTables(*db);
  store::Store store(db, config::Config::FromString(yaml));
  sync::Run(store, sync::UpdateSteps({}));
  testing::TestServer server(store);
  const std::vector<std::string> paths = getRoutes(store);
  ASSERT_GT(paths.size(), 15u);

  auto answers = [&] {
    auto client = server.client();
    std::map<std::string, Answer> all;
    for (const auto& path : paths) {
      auto a = get(client, path);
      EXPECT_TRUE(a) << path;
      if (a) all[path] = *a;
    }
    return all;
  };
  auto oldAnswers = answers();
  dir.write("personal.ledger", newText);
  sync::SyncJournal(store);
  auto newAnswers = answers();
  EXPECT_NE(oldAnswers["/api/ledger"], newAnswers["/api/ledger"]);
  EXPECT_NE(oldAnswers["/api/expense"], newAnswers["/api/expense"]);
  dir.write("personal.ledger", oldText);
  sync::SyncJournal(store);

  constexpr int kClients = 16;
  // Each client reads every route kRounds times and goes on until the
  // writer's kCycles saves and syncs are done, so that they always overlap.
  constexpr int kRounds = 4;
  constexpr int kCycles = 4;
  std::atomic<bool> writing = true;
  std::atomic<int> requests = 0;
  std::mutex mu;
  std::vector<std::string> failures;
  auto fail = [&](const std::string& what) {
    std::lock_guard lock(mu);
    if (failures.size() < 20) failures.push_back(what);
  };

  // The writer saves the other journal, then syncs what the file holds.
  std::thread writer([&] {
    auto client = server.client();
    bool next = true;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      rapidjson::StringBuffer body;
      rapidjson::Writer<rapidjson::StringBuffer> w(body);
      const std::string& text = next ? newText : oldText;
      w.StartObject();
      w.Key("name");
      w.String("personal.ledger");
      w.Key("content");
      w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
      w.Key("base");
      w.String(editor::ContentHash(next ? oldText : newText).c_str());
      w.EndObject();
      auto saved = client.Post("/api/editor/save", body.GetString(), "application/json");
      if (!saved || saved->status != 200 || saved->body.find("\"saved\":true") == std::string::npos)
        fail("save: " + (saved ? saved->body.substr(0, 200) : httplib::to_string(saved.error())));
      next = !next;
      auto synced = client.Post("/api/sync", R"({"journal":true})", "application/json");
      if (!synced || synced->status != 200) fail("sync failed");
    }
    writing = false;
  });
  std::vector<std::thread> readers;
  for (int c = 0; c < kClients; ++c) {
    readers.emplace_back([&, c] {
      auto client = server.client();
      for (int round = 0; round < kRounds || writing; ++round) {
        for (size_t i = 0; i < paths.size(); ++i) {
          const std::string& path = paths[(i + c) % paths.size()];
          auto a = get(client, path);
          ++requests;
          if (!a) {
            fail(path + ": no answer");
          } else if (!(*a == oldAnswers[path]) && !(*a == newAnswers[path])) {
            fail(path + ": status " + std::to_string(a->status) + ", " +
                 std::to_string(a->body.size()) +
                 " bytes, neither journal's answer: " + a->body.substr(0, 300));
          }
        }
      }
    });
  }
  for (auto& t : readers) t.join();
  writer.join();
  log::SetSinkForTesting(nullptr);

  EXPECT_GE(requests, kClients * kRounds * static_cast<int>(paths.size()));
  for (const auto& f : failures) ADD_FAILURE() << f;
  // The tables end with the journal the file ends with.
  auto last = readFile(journal) == newText ? newAnswers : oldAnswers;
  EXPECT_TRUE(answers() == last);
}

}  // namespace
}  // namespace movra::http
