// The route adapters of the editor, templates, diagnosis and prediction
// groups over real HTTP on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/config.h"
#include "db/db.h"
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

// The posting without an amount takes the balancing -1000 INR, so the text is valid as it stands.
constexpr const char* kJournal =
    "2023/04/01 Salary\n"
    "    Assets:Checking    1000 INR\n"
    "    Income:Salary\n";

// Each test gets its own folder, database, store and server. The server works on the store by
// reference, so it is declared last and goes first.
class EditorRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal = dir.write("main.ledger", kJournal);
    log::SetSinkForTesting(&logs);
    // The database file lies beside the journal, which gives the name checks a file there that is
    // not a journal.
    db = db::Database::Open(dir.file("movra.db"));
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    model::templates::Migrate(*db);
    state =
        std::make_unique<store::Store>(db, config::Config::FromString("journal_path: " + journal));
    server = std::make_unique<testing::TestServer>(*state);
  }
  void TearDown() override {
    // The server stops before the sink is taken away and the store destroyed, so no request is
    // running while they go.
    server.reset();
    log::SetSinkForTesting(nullptr);
  }

  httplib::Result post(const std::string& path, const std::string& body) {
    return server->client().Post(path.c_str(), body, "application/json");
  }
  httplib::Result get(const std::string& path) { return server->client().Get(path.c_str()); }
  // Text that isn't JSON leaves the document null, and looking up a member of null is an assertion
  // failure; hence the IsObject check before HasMember on the error answers.
  static rapidjson::Document parse(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    return doc;
  }

  testing::TempDir dir;
  std::string journal;
  std::string logs;
  db::DB db;
  std::unique_ptr<store::Store> state;
  std::unique_ptr<testing::TestServer> server;
};

TEST_F(EditorRoutesTest, EditorRefusesNamesOutsideTheJournalFiles) {
  // This text is compared again at the end, to show that none of the refused requests changed the
  // file.
  dir.write("movra.yaml", "journal_path: x\n");
  const char* paths[] = {"/api/editor/file", "/api/editor/save", "/api/editor/file/delete_backups"};
  for (const char* path : paths) {
    for (std::string name :
         {"../main.ledger", "movra.yaml", "movra.db", "", "..", "sub/x.ledger"}) {
      auto res = post(path, R"({"name":")" + name + R"(","content":"x"})");
      // A request that got no response yields an empty result, which must not be dereferenced.
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 400) << path << " " << name;
      auto doc = parse(res->body);
      EXPECT_TRUE(doc.IsObject() && doc.HasMember("error") && doc["error"].IsString()) << res->body;
    }
    // A well-formed name without a file is a different case from a refused name: save answers 200
    // with saved false, the other two routes answer 404.
    auto missing = post(path, R"({"name":"missing.ledger"})");
    if (std::string(path) == "/api/editor/save") {
      EXPECT_EQ(missing->status, 200);
      EXPECT_NE(missing->body.find(R"("saved":false)"), std::string::npos);
    } else {
      EXPECT_EQ(missing->status, 404) << path;
      EXPECT_TRUE(parse(missing->body).HasMember("error"));
    }
    // An empty body and a name that is not a string are both bad requests, on each of the three
    // routes.
    EXPECT_EQ(post(path, "")->status, 400);
    EXPECT_EQ(post(path, R"({"name": 5})")->status, 400);
  }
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

  // The tables exist but nothing has been synced yet, so the model has no accounts.
  auto empty = parse(get("/api/account/tf_idf")->body);
  EXPECT_EQ(empty["tf_idf"].MemberCount(), 0u);

  // An empty name is accepted for validation. The two postings add up to 3 INR instead of 0, which
  // gives one error. In the raw string, \n stays two characters, the JSON escape for a line break.
  auto invalid = post("/api/editor/validate",
                      R"({"name":"","content":"2023/04/01 x\n    A  1 INR\n    B  2 INR\n"})");
  ASSERT_EQ(invalid->status, 200);
  auto errors = parse(invalid->body);
  ASSERT_EQ(errors["errors"].Size(), 1u);
  EXPECT_GE(errors["errors"][0]["line_from"].GetUint64(), 1u);

  // The content replaces the journal as a whole: the salary of 1000 INR is gone, and the only
  // posting left on Checking is the inferred -20 INR that the diagnosis below reports.
  auto saved = post(
      "/api/editor/save",
      R"({"name":"main.ledger","content":"2023/04/02 Lunch\n    Expenses:Food  20 INR\n    Assets:Checking\n"})");
  ASSERT_EQ(saved->status, 200);
  auto answer = parse(saved->body);
  ASSERT_TRUE(answer["saved"].GetBool()) << saved->body;
  ASSERT_EQ(answer["file"]["versions"].Size(), 1u);
  std::string backup = answer["file"]["versions"][0].GetString();

  // The backup's name is taken from the answer, as it contains the time of the save; reading it
  // must give the text from before the save.
  auto old = post("/api/editor/file", R"({"name":")" + backup + R"("})");
  ASSERT_EQ(old->status, 200);
  EXPECT_EQ(parse(old->body)["file"]["content"].GetString(), std::string(kJournal));

  // No sync was requested, so the new account can be here only because the save brought the
  // database and the model up to date. The payee Lunch appears as a lower-case token.
  auto model = parse(get("/api/account/tf_idf")->body);
  EXPECT_TRUE(model["tf_idf"].HasMember("Expenses:Food"));
  EXPECT_TRUE(model["index"]["tokens"].HasMember("lunch"));

  auto diagnosis = parse(get("/api/diagnosis")->body);
  EXPECT_EQ(diagnosis["issues"].Size(), 1u);  // the checking account went to -20

  auto deleted = post("/api/editor/file/delete_backups", R"({"name":"main.ledger"})");
  ASSERT_EQ(deleted->status, 200);
  EXPECT_EQ(parse(deleted->body)["file"]["versions"].Size(), 0u);
  // The backup must be gone from the disk, not just from the answer.
  EXPECT_FALSE(fs::exists(dir.file(backup)));
}

TEST_F(EditorRoutesTest, TemplatesUpsertListAndDelete) {
  auto stored = post("/api/templates/upsert", R"({"name":"Mine","content":"{{A}}"})");
  ASSERT_EQ(stored->status, 200);
  auto record = parse(stored->body);
  int64_t id = record["id"].GetInt64();
  EXPECT_STREQ(record["template_type"].GetString(), "custom");
  auto listing = parse(get("/api/templates")->body);
  // The reference points into listing, so the parsed document has to be kept in a variable for as
  // long as list is used.
  const auto& list = listing["templates"];
  // One stored template comes first, followed by six built-in ones.
  ASSERT_EQ(list.Size(), 7u);
  EXPECT_EQ(list[0]["id"].GetInt64(), id);
  for (rapidjson::SizeType i = 1; i < 7; ++i) {
    // Built-in ids count down from zero: position 1 has id 0, position 6 has id -5.
    EXPECT_EQ(list[i]["id"].GetInt64(), 1 - int64_t(i));
    EXPECT_STREQ(list[i]["template_type"].GetString(), "builtin");
  }
  EXPECT_STREQ(list[1]["name"].GetString(), "Annual Income Tax Statement 26AS");
  EXPECT_STREQ(list[6]["name"].GetString(), "SBI Account Statement");

  auto gone = post("/api/templates/delete", R"({"id":)" + std::to_string(id) + "}");
  ASSERT_EQ(gone->status, 200);
  EXPECT_EQ(gone->body, "{}");
  // Id 0 is that of the first built-in template, and the request still gets the plain empty
  // answer.
  EXPECT_EQ(post("/api/templates/delete", R"({"id":0})")->body, "{}");
  // An id of the wrong type and a body that breaks off are refused as bad requests.
  EXPECT_EQ(post("/api/templates/delete", R"({"id":"x"})")->status, 400);
  EXPECT_EQ(post("/api/templates/upsert", "[")->status, 400);
}

}  // namespace
}  // namespace movra::http
