/*
 * Exercises how user templates in the database combine with the built-in ones read from the source
 * tree. Each test starts on a freshly migrated database in its own temporary directory, passes the
 * built-in files to the listing functions and checks the merged result. IDs tell the two kinds
 * apart: stored rows are positive, built-ins are zero or negative. One test goes through a running
 * HTTP server to check the size and count limits, then reads the same database directly to see
 * what was kept.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "config/config.h"
#include "db/db.h"
#include "json/json.h"
#include "model/migrate.h"
#include "model/template/template.h"
#include "store/store.h"
#include "support/connection.h"
#include "support/tempdir.h"
#include "support/test_server.h"

namespace movra::model::templates {
namespace {
namespace fs = std::filesystem;

// The built-in template files as they sit in the source tree.
std::vector<BuiltinFile> sourceTemplates() {
  std::vector<BuiltinFile> files;
  // Directory iteration has no specified order, so the name order expected of the listing can't
  // come from here.
  for (const auto& e : fs::directory_iterator(fs::path(MOVRA_SOURCE_DIR) / "templates")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files.push_back({e.path().filename().string(), text.str()});
  }
  return files;
}

class TemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = db::Database::Open(dir.file("movra.db"));
    Migrate(*db);
  }
  // Declared before db so that it outlives it: members are destroyed in reverse order, and the
  // database file lives in this directory.
  testing::TempDir dir;
  db::DB db;
  std::vector<BuiltinFile> builtins = sourceTemplates();
};

TEST_F(TemplatesTest, EmptyTableListsTheSixBuiltinsInNameOrder) {
  auto list = All(*db, builtins);
  const char* names[] = {"Annual Income Tax Statement 26AS", "HDFC Account Statement",
                         "ICICI Credit Card Statement",      "Kuvera Transactions",
                         "National Pension Scheme",          "SBI Account Statement"};
  ASSERT_EQ(list.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    // Built-in IDs are the negated position, here 0 down to -5, so they can't collide with the
    // positive IDs of stored rows.
    EXPECT_EQ(list[i].ID, -int64_t(i));
    EXPECT_EQ(list[i].Name, names[i]);
    EXPECT_EQ(list[i].TemplateType, "builtin");
    EXPECT_NE(list[i].Content.find("{{#if"), std::string::npos) << names[i];
  }
}

TEST_F(TemplatesTest, BuiltinsUseOnlyTheFrontEndsHelpers) {
  const std::string helpers[] = {
      "isDate",    "date",           "isBlank", "eq",      "and",       "not",
      "trim",      "amount",         "negate",  "acronym", "commodity", "regexpTest",
      "findAbove", "predictAccount", "if",      "else"};
  for (const auto& t : Builtins(builtins)) {
    // Quoted arguments (dates' patterns, regular expressions) are no expressions.
    std::string content = std::regex_replace(t.Content, std::regex("\"[^\"]*\""), "\"\"");
    // The first word of every expression and subexpression is a helper or a column letter.
    for (size_t at = 0; (at = content.find_first_of("{(", at)) != std::string::npos;) {
      // Skipping # and / makes block openers and closers yield their bare helper name. For {{#if
      // (isDate "")}} the first pass lands on index 3 and reads "if" up to the space at 5; the
      // next finds the parenthesis at 6 and reads "isDate".
      at = content.find_first_not_of("{(#/", at);
      size_t end = content.find_first_of(" })", at);
      std::string word = content.substr(at, end - at);
      bool column = word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z';
      EXPECT_TRUE(column ||
                  std::find(std::begin(helpers), std::end(helpers), word) != std::end(helpers))
          << t.Name << ": " << word;
      at = end;
    }
  }
}

TEST_F(TemplatesTest, UpsertReplacesByNameAndDeleteRemovesById) {
  auto first = Upsert(*db, "Mine", "one");
  EXPECT_GT(first.ID, 0);
  EXPECT_EQ(first.TemplateType, "custom");
  auto replaced = Upsert(*db, "Mine", "two");
  EXPECT_EQ(replaced.ID, first.ID);
  EXPECT_EQ(replaced.Content, "two");
  // Sharing a built-in's name creates a separate row; replacement by name applies among stored
  // templates only.
  auto shadow = Upsert(*db, "HDFC Account Statement", "custom text");
  EXPECT_NE(shadow.ID, first.ID);

  auto list = All(*db, builtins);
  // Two stored rows plus six built-ins. Stored rows come first and aren't sorted by name, since
  // "Mine" precedes "HDFC"; the built-in HDFC entry is second in its own group, hence index 3.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0].Name, "Mine");
  EXPECT_EQ(list[0].Content, "two");
  EXPECT_EQ(list[1].Name, "HDFC Account Statement");
  EXPECT_EQ(list[1].TemplateType, "custom");
  EXPECT_EQ(list[3].Name, "HDFC Account Statement");
  EXPECT_EQ(list[3].TemplateType, "builtin");

  // 0 and -1 are IDs of built-ins, so deleting them must leave the listing at eight.
  Delete(*db, 0);
  Delete(*db, -1);
  EXPECT_EQ(All(*db, builtins).size(), 8u);
  Delete(*db, first.ID);
  list = All(*db, builtins);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].ID, shadow.ID);

  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, list[0]); }));
  // Compares the exact text, so key order matters as well as the values.
  EXPECT_EQ(text, R"({"id":)" + std::to_string(shadow.ID) +
                      R"(,"name":"HDFC Account Statement","content":"custom text",)"
                      R"("template_type":"custom"})");
}

std::string upsertBody(const std::string& name, const std::string& content) {
  std::string out;
  // Going through the writer escapes the name and content, so callers may pass arbitrary text.
  json::Serialize(out, [&](json::Writer& w) {
    return w.StartObject() && json::Key(w, "name") && json::String(w, name) &&
           json::Key(w, "content") && json::String(w, content) && w.EndObject();
  });
  return out;
}

// The listing carries every template, so each is bounded and so is their
// number; a refusal says why and stores nothing.
TEST_F(TemplatesTest, SizeAndNumberOfTemplatesAreBounded) {
  model::MigrateServeTables(*db);
  store::Store store(db, config::Config::FromString("{}"));
  testing::TestServer server(store);
  auto post = [&](const std::string& name, const std::string& content) {
    return server.client().Post("/api/templates/upsert", upsertBody(name, content),
                                "application/json");
  };
  // The limit is inclusive: exactly kMaxContentBytes is accepted, one byte more gets 413.
  const std::string largest(kMaxContentBytes, 'x');
  struct Case {
    std::string what, name, content;
    int status;
  } cases[] = {
      {"largest content", "big", largest, 200},
      {"content a byte too long", "bigger", largest + "x", 413},
      {"name too long", std::string(kMaxNameBytes + 1, 'n'), "x", 413},
  };
  for (const auto& c : cases) {
    auto res = post(c.name, c.content);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    if (c.status != 200) {
      EXPECT_TRUE(res->body.starts_with("{\"error\":")) << res->body;
    }
  }
  // A body far too large for any template is refused before it is read.
  testing::Connection huge(server.port());
  // Announces 40 MiB but sends only the first 8 bytes of the body, so a server that waited for the
  // rest could not answer. That needs a raw connection.
  huge.Send(
      "POST /api/templates/upsert HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: 41943040\r\n\r\n{\"name\":");
  std::string answer = huge.ReadUntilClosed(std::chrono::seconds(30));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer;

  // Starts at 1 because "big" already holds one place; the two refused posts must hold none, or
  // this loop would reach the limit early.
  for (size_t i = 1; i < kMaxTemplates; ++i)
    ASSERT_EQ(post("t" + std::to_string(i), "x")->status, 200) << i;
  auto full = post("one more", "x");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 400);
  EXPECT_NE(full->body.find("At most 100 templates"), std::string::npos) << full->body;
  // A template that is kept may still change.
  EXPECT_EQ(post("t1", "changed")->status, 200);
  // With no built-ins passed in, the list holds stored rows only and its size can be compared with
  // the limit.
  auto list = All(*db, {});
  EXPECT_EQ(list.size(), kMaxTemplates);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& t) { return t.Name == "one more"; }),
            0);
}

TEST_F(TemplatesTest, UnreadableTableStillListsBuiltins) {
  // Dropping the table makes the read of stored rows fail; the listing must then fall back to the
  // six built-ins instead of failing too.
  db->With([](db::Conn& c) { c.Exec("DROP TABLE templates"); });
  EXPECT_EQ(All(*db, builtins).size(), 6u);
}

}  // namespace
}  // namespace movra::model::templates
