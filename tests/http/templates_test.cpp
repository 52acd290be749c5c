#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/db.h"
#include "model/template/template.h"
#include "support/tempdir.h"

namespace movra::model::templates {
namespace {
namespace fs = std::filesystem;

// The built-in template files as they sit in the source tree.
std::vector<BuiltinFile> sourceTemplates() {
  std::vector<BuiltinFile> files;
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
  auto shadow = Upsert(*db, "HDFC Account Statement", "custom text");
  EXPECT_NE(shadow.ID, first.ID);

  auto list = All(*db, builtins);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0].Name, "Mine");
  EXPECT_EQ(list[0].Content, "two");
  EXPECT_EQ(list[1].Name, "HDFC Account Statement");
  EXPECT_EQ(list[1].TemplateType, "custom");
  EXPECT_EQ(list[3].Name, "HDFC Account Statement");
  EXPECT_EQ(list[3].TemplateType, "builtin");

  Delete(*db, 0);
  Delete(*db, -1);
  EXPECT_EQ(All(*db, builtins).size(), 8u);
  Delete(*db, first.ID);
  list = All(*db, builtins);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].ID, shadow.ID);

  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, list[0]); }));
  EXPECT_EQ(text, R"({"id":)" + std::to_string(shadow.ID) +
                      R"(,"name":"HDFC Account Statement","content":"custom text",)"
                      R"("template_type":"custom"})");
}

TEST_F(TemplatesTest, UnreadableTableStillListsBuiltins) {
  db->With([](db::Conn& c) { c.Exec("DROP TABLE templates"); });
  EXPECT_EQ(All(*db, builtins).size(), 6u);
}

}  // namespace
}  // namespace movra::model::templates
