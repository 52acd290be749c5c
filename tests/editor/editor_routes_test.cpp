// The route adapters of the editor, templates, diagnosis and prediction
// groups over real HTTP on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "config/config.h"
#include "db/db.h"
#include "editor/editor.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "model/template/template.h"
#include "prediction/prediction.h"
#include "support/tempdir.h"
#include "support/test_server.h"

namespace movra::http {
namespace {
namespace fs = std::filesystem;

// Ends with a line break, and the appends below build on that: a blank line, then the new entry.
// The second posting has no amount, so it takes -1000 INR to balance.
constexpr const char* kJournal =
    "2023/04/01 Salary\n"
    "    Assets:Checking    1000 INR\n"
    "    Income:Salary\n";

// Gives each test its own folder, database, store and running server, so nothing carries over
// between tests. Requests pass through the real routes, and the files are then read from disk to
// see what a request did. Journal text is checked by the program named ledger that the PATH finds;
// two tests put a script in its place.
class EditorRoutesTest : public ::testing::Test {
 protected:
  // The journal is written before the store is built from a configuration that names it, and the
  // tables exist before the server can answer a request.
  void SetUp() override {
    journal = dir.write("main.ledger", kJournal);
    log::SetSinkForTesting(&logs);
    db = db::Database::Open(dir.file("movra.db"));
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    model::templates::Migrate(*db);
    state =
        std::make_unique<store::Store>(db, config::Config::FromString("journal_path: " + journal));
    server = std::make_unique<testing::TestServer>(*state);
  }
  void TearDown() override {
    // The server goes first, since a handler still running could write to the log. The sink has to
    // be withdrawn before the string it points to is destroyed.
    server.reset();
    log::SetSinkForTesting(nullptr);
  }

  // The result is empty when no response came at all; using -> on it is valid only after a
  // response.
  httplib::Result post(const std::string& path, const std::string& body) {
    return server->client().Post(path.c_str(), body, "application/json");
  }
  httplib::Result get(const std::string& path) { return server->client().Get(path.c_str()); }
  // A JSON object of text members.
  static std::string body(std::initializer_list<std::pair<const char*, std::string>> members) {
    // The writer escapes quotes and line breaks, so whole journal texts can be passed as values.
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    w.StartObject();
    for (const auto& [key, value] : members) {
      w.Key(key);
      w.String(value.data(), rapidjson::SizeType(value.size()));
    }
    w.EndObject();
    return out.GetString();
  }
  std::string read(const std::string& name) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(dir.file(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    // A directory is listed in no particular order; sorting makes two listings comparable, so a
    // stray backup or temporary file shows up as a difference.
    std::sort(names.begin(), names.end());
    return names;
  }
  static rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    // Malformed text does not throw here. It leaves a document that is not an object, on which
    // HasMember must not be called.
    doc.Parse(text.c_str());
    return doc;
  }

  // Declared first and so destroyed last, after the server, the store and the database that use
  // files in it.
  testing::TempDir dir;
  std::string journal;
  std::string logs;
  db::DB db;
  std::unique_ptr<store::Store> state;
  std::unique_ptr<testing::TestServer> server;
};

TEST_F(EditorRoutesTest, EditorRefusesNamesOutsideTheJournalFiles) {
  // This file and movra.db really exist in the folder, so a 400 for them comes from the name and
  // not from a missing file.
  dir.write("movra.yaml", "journal_path: x\n");
  const char* paths[] = {"/api/editor/file", "/api/editor/save", "/api/editor/file/delete_backups"};
  for (const char* path : paths) {
    for (std::string name :
         {"../main.ledger", "movra.yaml", "movra.db", "", "..", "sub/x.ledger"}) {
      auto res = post(path, R"({"name":")" + name + R"(","content":"x"})");
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 400) << path << " " << name;
      auto doc = parse(res->body);
      EXPECT_TRUE(doc.IsObject() && doc.HasMember("error") && doc["error"].IsString()) << res->body;
    }
    // A proper journal name without a file is 404, not 400. For the save this also shows that the
    // file is looked up before a missing base is refused, which would be 428.
    auto missing = post(path, R"({"name":"missing.ledger"})");
    EXPECT_EQ(missing->status, 404) << path;
    EXPECT_TRUE(parse(missing->body).HasMember("error"));
    EXPECT_EQ(post(path, "")->status, 400);
    EXPECT_EQ(post(path, R"({"name": 5})")->status, 400);
  }
  // One of the refused requests was a save of "x" under this name, so the text must still be the
  // first one.
  std::ifstream in(dir.file("movra.yaml"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "journal_path: x\n");
}

TEST_F(EditorRoutesTest, SaveRoundTripReachesListingAndPrediction) {
  auto files = get("/api/editor/files");
  ASSERT_EQ(files->status, 200);
  EXPECT_EQ(files->get_header_value("Content-Type"), "application/json; charset=utf-8");
  auto listing = parse(files->body);
  ASSERT_EQ(listing["files"].Size(), 1u);
  EXPECT_STREQ(listing["files"][0]["name"].GetString(), "main.ledger");
  // The folder is read on every request, not kept with the data's answers.
  dir.write("other.ledger", "");
  EXPECT_EQ(parse(get("/api/editor/files")->body)["files"].Size(), 2u);
  fs::remove(dir.file("other.ledger"));

  // Nothing has been synced yet, so the database holds no postings and the model is empty although
  // the journal has an entry.
  auto empty = parse(get("/api/account/tf_idf")->body);
  EXPECT_EQ(empty["tf_idf"].MemberCount(), 0u);

  // The two postings add up to 3 INR instead of 0. A failed check is a normal answer: status 200
  // with the errors listed, counting lines from 1.
  auto invalid = post("/api/editor/validate",
                      R"({"name":"","content":"2023/04/01 x\n    A  1 INR\n    B  2 INR\n"})");
  ASSERT_EQ(invalid->status, 200);
  auto errors = parse(invalid->body);
  ASSERT_EQ(errors["errors"].Size(), 1u);
  EXPECT_GE(errors["errors"][0]["line_from"].GetUint64(), 1u);

  // A save has to name the hash of the text it started from.
  std::string base = listing["files"][0]["hash"].GetString();
  auto saved = post(
      "/api/editor/save",
      R"({"name":"main.ledger","content":"2023/04/02 Lunch\n    Expenses:Food  20 INR\n    Assets:Checking\n","base":")" +
          base + R"("})");
  ASSERT_EQ(saved->status, 200);
  auto answer = parse(saved->body);
  ASSERT_TRUE(answer["saved"].GetBool()) << saved->body;
  // The text that was replaced is kept as one backup, and its name can be opened like a journal's.
  ASSERT_EQ(answer["file"]["versions"].Size(), 1u);
  std::string backup = answer["file"]["versions"][0].GetString();

  auto old = post("/api/editor/file", R"({"name":")" + backup + R"("})");
  ASSERT_EQ(old->status, 200);
  EXPECT_EQ(parse(old->body)["file"]["content"].GetString(), std::string(kJournal));
  std::string whole;
  // Builds the expected answer with the editor's own writer and compares it whole, which also
  // catches extra or reordered members that lookups by name would miss.
  ASSERT_TRUE(json::Serialize(whole, [&](json::Writer& w) {
    return w.StartObject() && json::Key(w, "file") &&
           editor::WriteJSON(w, editor::LedgerFile{backup, kJournal, std::nullopt,
                                                   editor::ContentHash(kJournal)}) &&
           w.EndObject();
  }));
  EXPECT_EQ(old->body, whole);

  // The save also synced the database, so the model now knows the new account, and the payee word
  // in lower case.
  auto model = parse(get("/api/account/tf_idf")->body);
  EXPECT_TRUE(model["tf_idf"].HasMember("Expenses:Food"));
  EXPECT_TRUE(model["index"]["tokens"].HasMember("lunch"));

  // The save replaced the salary entry, so the account no longer has its 1000 INR: it starts at 0
  // and the lunch takes it to -20.
  auto diagnosis = parse(get("/api/diagnosis")->body);
  EXPECT_EQ(diagnosis["issues"].Size(), 1u);  // the checking account went to -20

  // Takes the journal's name, not a backup's, and must remove the files themselves as well as the
  // list.
  auto deleted = post("/api/editor/file/delete_backups", R"({"name":"main.ledger"})");
  ASSERT_EQ(deleted->status, 200);
  EXPECT_EQ(parse(deleted->body)["file"]["versions"].Size(), 0u);
  EXPECT_FALSE(fs::exists(dir.file(backup)));
}

// Has no line break at the end, so the append has to supply it.
constexpr const char* kLunch =
    "2023/04/02 Lunch\n"
    "    Expenses:Food    20 INR\n"
    "    Assets:Checking";

TEST_F(EditorRoutesTest, AppendAddsEntriesWithABackupAndASync) {
  auto res = post("/api/editor/append", body({{"name", "main.ledger"}, {"text", kLunch}}));
  ASSERT_EQ(res->status, 200) << res->body;
  auto answer = parse(res->body);
  ASSERT_TRUE(answer["saved"].GetBool()) << res->body;
  EXPECT_EQ(answer["errors"].Size(), 0u);
  std::string expected = std::string(kJournal) + "\n" + kLunch + "\n";
  EXPECT_EQ(read("main.ledger"), expected);
  EXPECT_EQ(answer["file"]["content"].GetString(), expected);
  // The hash belongs to the text after the append, so a client can base its next save on it.
  EXPECT_EQ(answer["file"]["hash"].GetString(), editor::ContentHash(expected));
  ASSERT_EQ(answer["file"]["versions"].Size(), 1u);
  EXPECT_EQ(read(answer["file"]["versions"][0].GetString()), kJournal);
  // The entry is listed without a separate sync request.
  EXPECT_NE(get("/api/transaction")->body.find("Lunch"), std::string::npos);
}

TEST_F(EditorRoutesTest, RefusedAppendWritesNothing) {
  struct Case {
    const char* what;
    std::string name, text;
    int status;
  };
  // The unbalanced entry is a valid request whose text fails the check, hence 200 with saved false
  // and a list of errors. The others are refused as requests and carry an error text instead.
  const Case cases[] = {
      {"unbalanced entry", "main.ledger", "2023/04/03 x\n    A  1 INR\n    B  2 INR\n", 200},
      {"code", "main.ledger", "python\n    import os\n", 400},
      {"file outside", "main.ledger", "include /etc/passwd\n", 400},
      {"includes itself", "main.ledger", "include main.ledger\n", 400},
      {"nothing", "main.ledger", "\n  \n", 400},
      {"no such file", "other.ledger", kLunch, 404},
      {"not a journal name", "movra.db", kLunch, 400},
  };
  // Taken once before the loop: after each case the folder must hold the same names, so no backup
  // was made for a write that did not happen.
  auto before = entries();
  for (const auto& c : cases) {
    auto res = post("/api/editor/append", body({{"name", c.name}, {"text", c.text}}));
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what << ": " << res->body;
    auto answer = parse(res->body);
    if (c.status == 200) {
      EXPECT_FALSE(answer["saved"].GetBool()) << c.what;
      EXPECT_GT(answer["errors"].Size(), 0u) << c.what;
    } else {
      EXPECT_TRUE(answer.HasMember("error")) << c.what << ": " << res->body;
    }
    EXPECT_EQ(read("main.ledger"), kJournal) << c.what;
    EXPECT_EQ(entries(), before) << c.what;
  }
}

TEST_F(EditorRoutesTest, AppendKeepsWhatAnotherProgramWroteSince) {
  auto listed = parse(get("/api/editor/files")->body);
  std::string outside =
      std::string(kJournal) + "\n2023/04/05 Outside\n    Assets:Cash  5 INR\n    Income:Gift\n";
  dir.write("main.ledger", outside);
  // An append sends no base, unlike a save. It adds to whatever the file holds at that moment, so
  // the outside entry stays and the new one follows it.
  auto res = post("/api/editor/append", body({{"name", "main.ledger"}, {"text", kLunch}}));
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(read("main.ledger"), outside + "\n" + kLunch + "\n");
  EXPECT_NE(listed["files"][0]["hash"].GetString(), editor::ContentHash(outside));
}

// Another program writes to the file while ledger checks the text: `times`
// of the checks (each a run of the program) add a line to the file.
TEST_F(EditorRoutesTest, AWriteDuringTheCheckIsNeverOverwritten) {
  const std::string touched = "; written by another program meanwhile\n";
  struct Case {
    const char* name;
    const char* path;
    std::string request;
    // How many of the first runs of the program write to the journal; later runs leave it alone.
    int times;
    int status;
    std::string file;
  } cases[] = {
      {"a save", "/api/editor/save",
       body({{"name", "main.ledger"},
             {"content", std::string(kJournal) + "; mine\n"},
             {"base", editor::ContentHash(kJournal)}}),
       1, 409, std::string(kJournal) + touched},
      // An append is checked again over the file as it is then.
      {"an append, the file changed once", "/api/editor/append",
       body({{"name", "main.ledger"}, {"text", kLunch}}), 1, 200,
       std::string(kJournal) + touched + "\n" + kLunch + "\n"},
      {"an append, the file changing all the time", "/api/editor/append",
       body({{"name", "main.ledger"}, {"text", kLunch}}), 100, 409,
       std::string(kJournal) + touched + touched + touched},
  };
  // With times 1, the save is refused after one added line, while the append fails its first
  // attempt, finds the file quiet on the second and succeeds. With times 100 each attempt is
  // spoilt, and the three added lines show that the append gives up after three.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("main.ledger", kJournal);
    // A new folder for each case, so the run counter starts at 0 again.
    testing::TempDir bin;
    std::string count = bin.file("count");
    // The script reads its run number n, stores n + 1 and adds the line to the journal while n is
    // below times. It exits with 0 and prints nothing, so the check itself passes each time. The
    // real line break is cut from the text because printf writes its own.
    std::string program = bin.write(
        "ledger",
        "#!/bin/sh\nn=$(cat '" + count + "' 2>/dev/null || echo 0)\n" + "echo $((n + 1)) > '" +
            count + "'\n" + "[ \"$n\" -lt " + std::to_string(c.times) + " ] && printf '" +
            touched.substr(0, touched.size() - 1) + "\\n' >> '" + journal + "'\nexit 0\n");
    ::chmod(program.c_str(), 0755);
    // Copied into a string, since changing the variable can invalidate the pointer from getenv.
    // The server runs in this process and so sees the new PATH, which keeps the system folders for
    // cat.
    std::string was = std::getenv("PATH");
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    auto res = post(c.path, c.request);
    ::setenv("PATH", was.c_str(), 1);
    // The PATH is already restored here, so a failed assertion cannot leave the script in place
    // for later tests.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    EXPECT_EQ(read("main.ledger"), c.file);
    auto answer = parse(res->body);
    // A conflict answer carries the file as it is on disk with its hash, which is what a client
    // needs to merge and try again.
    if (c.status == 409) {
      EXPECT_FALSE(answer["saved"].GetBool());
      EXPECT_EQ(answer["file"]["content"].GetString(), c.file);
      EXPECT_EQ(answer["file"]["hash"].GetString(), editor::ContentHash(c.file));
    } else {
      EXPECT_TRUE(answer["saved"].GetBool()) << res->body;
    }
  }
}

TEST_F(EditorRoutesTest, SaveOfAnOlderTextIsRefusedWithBothTexts) {
  auto listed = parse(get("/api/editor/files")->body);
  std::string base = listed["files"][0]["hash"].GetString();
  EXPECT_EQ(base, editor::ContentHash(kJournal));
  std::string outside = std::string(kJournal) + "; written by another program\n";
  dir.write("main.ledger", outside);
  std::string mine = std::string(kJournal) + "; typed in the editor\n";
  auto before = entries();

  // The base is still the hash of the first text while the file has gained a line, so the save is
  // refused and the answer returns both the text on disk and the one sent.
  auto stale =
      post("/api/editor/save", body({{"name", "main.ledger"}, {"content", mine}, {"base", base}}));
  ASSERT_EQ(stale->status, 409) << stale->body;
  auto answer = parse(stale->body);
  EXPECT_FALSE(answer["saved"].GetBool());
  EXPECT_NE(std::string(answer["error"].GetString()).find("changed on disk"), std::string::npos);
  EXPECT_EQ(answer["file"]["content"].GetString(), outside);
  EXPECT_EQ(answer["content"].GetString(), mine);
  std::string now = answer["file"]["hash"].GetString();

  // Without a base the server cannot tell whether the text is stale, so it demands one instead of
  // overwriting.
  auto unbased = post("/api/editor/save", body({{"name", "main.ledger"}, {"content", mine}}));
  EXPECT_EQ(unbased->status, 428) << unbased->body;
  EXPECT_TRUE(parse(unbased->body).HasMember("error"));
  EXPECT_EQ(read("main.ledger"), outside);
  // Neither refusal may leave a backup behind.
  EXPECT_EQ(entries(), before);

  // Merged, the save is based on what is on disk now.
  auto merged =
      post("/api/editor/save", body({{"name", "main.ledger"}, {"content", mine}, {"base", now}}));
  ASSERT_EQ(merged->status, 200) << merged->body;
  EXPECT_EQ(read("main.ledger"), mine);
}

TEST_F(EditorRoutesTest, OnlyAFewValidationsRunAtOnce) {
  // A ledger that says it started, then waits to be let go.
  testing::TempDir bin;
  // mkdir either creates the folder or fails, in one step, so exactly one run makes "started" and
  // the next one makes "second". Both then wait for "go". Once "second" exists, two checks are
  // known to be running at the same time.
  std::string program = bin.write("ledger", "#!/bin/sh\nmkdir \"" + bin.file("started") +
                                                "\" 2>/dev/null || touch \"" + bin.file("second") +
                                                "\"\nwhile [ ! -e \"" + bin.file("go") +
                                                "\" ]; do sleep 0.02; done\n");
  ::chmod(program.c_str(), 0755);
  std::string was = std::getenv("PATH");
  ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
  // A failed assertion returns from the test early, so the PATH is put back by a destructor. It
  // runs after the inner block, when both threads have ended.
  struct Restore {
    std::string path;
    ~Restore() { ::setenv("PATH", path.c_str(), 1); }
  } restore{was};
  std::string text = body({{"name", ""}, {"content", kJournal}});
  // Returns a number rather than asserting, because it runs on the two other threads.
  auto validate = [&] {
    auto r = server->client().Post("/api/editor/validate", text, "application/json");
    return r ? r->status : -1;
  };
  int first = 0, second = 0;
  {
    std::thread a([&] { first = validate(); });
    std::thread b([&] { second = validate(); });
    // Both are let go however the checks below end.
    struct Release {
      testing::TempDir& bin;
      std::thread &a, &b;
      // The order matters: "go" must exist before the joins, or they would wait forever. Skipping
      // the joins would end the program, as a running std::thread may not be destroyed.
      ~Release() {
        bin.write("go", "");
        a.join();
        b.join();
      }
    } release{bin, a, b};
    // Waits at most 500 * 10 ms, about five seconds, for both scripts to start.
    for (int i = 0; i < 500 && !fs::exists(bin.file("second")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(bin.file("second")));
    // Both places are taken and "go" is not written yet, so a prompt 503 shows that the request is
    // turned away and not queued.
    auto third = post("/api/editor/validate", text);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 503);
    EXPECT_TRUE(parse(third->body).HasMember("error")) << third->body;
    // Appending needs a check as well and falls under the same limit; turned away, it must not
    // touch the file.
    auto append = post("/api/editor/append", body({{"name", "main.ledger"}, {"text", kLunch}}));
    EXPECT_EQ(append->status, 503) << append->body;
    EXPECT_EQ(read("main.ledger"), kJournal);
  }
  // Read only after the block has joined the threads that set them.
  EXPECT_EQ(first, 200);
  EXPECT_EQ(second, 200);
}

TEST_F(EditorRoutesTest, TemplatesUpsertListAndDelete) {
  auto stored = post("/api/templates/upsert", R"({"name":"Mine","content":"{{A}}"})");
  ASSERT_EQ(stored->status, 200);
  auto record = parse(stored->body);
  int64_t id = record["id"].GetInt64();
  EXPECT_STREQ(record["template_type"].GetString(), "custom");
  auto listing = parse(get("/api/templates")->body);
  const auto& list = listing["templates"];
  // One stored template and six built-in ones, the stored one first.
  ASSERT_EQ(list.Size(), 7u);
  EXPECT_EQ(list[0]["id"].GetInt64(), id);
  for (rapidjson::SizeType i = 1; i < 7; ++i) {
    // Built-in ids count down from 0: entry 1 has id 0 and entry 6 has -5.
    EXPECT_EQ(list[i]["id"].GetInt64(), 1 - int64_t(i));
    EXPECT_STREQ(list[i]["template_type"].GetString(), "builtin");
  }
  EXPECT_STREQ(list[1]["name"].GetString(), "Annual Income Tax Statement 26AS");
  EXPECT_STREQ(list[6]["name"].GetString(), "SBI Account Statement");

  auto gone = post("/api/templates/delete", R"({"id":)" + std::to_string(id) + "}");
  ASSERT_EQ(gone->status, 200);
  EXPECT_EQ(gone->body, "{}");
  // Id 0 is a built-in template, and asking to delete it gets the same empty answer as a stored
  // one.
  EXPECT_EQ(post("/api/templates/delete", R"({"id":0})")->body, "{}");
  EXPECT_EQ(post("/api/templates/delete", R"({"id":"x"})")->status, 400);
  EXPECT_EQ(post("/api/templates/upsert", "[")->status, 400);
}

}  // namespace
}  // namespace movra::http
