/*
 * Checks the model that relates accounts to the words and amounts of their postings, from raw text
 * to the cached result. Tokenize splits text, BuildIndex counts the tokens in both directions, and
 * TfIdf turns the counts of one account into weights. The last case reads postings from a database
 * through a store, where GetTfIdf keeps one model per generation until ResetCaches starts the
 * next.
 */
#include "prediction/prediction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/config.h"
#include "db/db.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "store/store.h"

namespace movra::prediction {
namespace {

using Tokens = std::vector<std::string>;

// Sets just the fields the index is built from here; the others keep the defaults of Posting.
Posting posting(std::string account, double amount, std::string payee) {
  Posting p;
  p.Account = std::move(account);
  p.Amount = amount;
  p.Payee = std::move(payee);
  return p;
}

TEST(Tokenize, SplitsAtWhiteSpaceAndPunctuationAndLowerCases) {
  struct Case {
    std::string text;
    Tokens tokens;
  };
  // Whether a minus is kept depends on what stands before it: " -7" yields "-7", while "ref-42"
  // yields "ref" and "42" because the minus is glued to a word. Runs of separators produce no
  // empty tokens, and a byte that is not valid UTF-8 stays in its token unchanged.
  const Case cases[] = {
      {"Grocer (Order/123): Food.Delivery", {"grocer", "order", "123", "food", "delivery"}},
      // Punctuation glued to words splits them; a minus before digits is a sign.
      {"UPI-SWIGGY\tBLR", {"upi", "swiggy", "blr"}},
      {"ACME LTD-SALARY GROCERIES, \"Big\" Bazaar;",
       {"acme", "ltd", "salary", "groceries", "big", "bazaar"}},
      {"-300 ref-42 a -7 x-", {"-300", "ref", "42", "a", "-7", "x"}},
      {"₹1,250.00 पेट्रोल_पंप", {"1", "250", "00", "पेट्रोल", "पंप"}},
      {"  ..a  a.. ", {"a", "a"}},
      {"\t \t", {}},
      {" \t . x", {"x"}},
      {"", {}},
      {"12.5 Rent", {"12", "5", "rent"}},
      // Simple per-code-point lower-case mapping, no case folding:
      {"ÄPFEL Straße STRASSE", {"äpfel", "straße", "strasse"}},
      {"ΟΔΟΣ", {"οδοσ"}},                   // no final-sigma rule
      {"İSTANBUL ıI", {"istanbul", "ıi"}},  // dotted capital I maps to plain i
      {"\xc2\xa0 x", {"x"}},                // a no-break space alone is white space only
      {"bad\xff"
       "BYTE",
       {"bad\xff"
        "byte"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokenize(c.text), c.tokens) << c.text;
}

TEST(Index, CountsTokensOfAmountAndPayeeFromBothSides) {
  // The amount is turned into text and tokenized like the payee, so 12.5 gives "12" and "5" while
  // -300 stays whole. The two Grocer postings add up to a count of 2, and an empty payee adds
  // nothing.
  auto index =
      BuildIndex({posting("Expenses:Rent", 250, "Rent"), posting("Expenses:Food", 12.5, "Grocer"),
                  posting("Expenses:Food", -300, "Grocer"), posting("Assets:Checking", 0, "")});
  Counts docs{{"Assets:Checking", {{"0", 1}}},
              {"Expenses:Food", {{"-300", 1}, {"12", 1}, {"5", 1}, {"grocer", 2}}},
              {"Expenses:Rent", {{"250", 1}, {"rent", 1}}}};
  EXPECT_EQ(index.Docs, docs);
  // The same counts keyed by token first, then by account; both maps have to agree.
  EXPECT_EQ(index.Tokens.at("grocer"), (std::map<std::string, int64_t>{{"Expenses:Food", 2}}));
  EXPECT_EQ(index.Tokens.at("0"), (std::map<std::string, int64_t>{{"Assets:Checking", 1}}));
  // The distinct tokens are 0, -300, 12, 5, grocer, 250 and rent.
  EXPECT_EQ(index.Tokens.size(), 7u);
  // A whole amount is written without decimals or digit grouping, either of which would split it
  // into several tokens.
  EXPECT_EQ(BuildIndex({posting("Assets:Cash", 1500, "")}).Docs.at("Assets:Cash"),
            (std::map<std::string, int64_t>{{"1500", 1}}));
}

TEST(TfIdf, WeighsByShareOfTheDocumentAndRarity) {
  // The weight is f / n * (ln(N / (d + 1)) + 1), with f the token's count in the account, n the
  // account's distinct tokens, N the number of accounts and d those that hold the token.
  auto index = BuildIndex(
      {posting("Expenses:Rent", 250, "Rent"), posting("Expenses:Food", 250, "Grocer Grocer")});
  auto rent = TfIdf("Expenses:Rent", index);
  // rent: f 1 of 2 distinct tokens, N 2 accounts, d 1: 0.5 * (ln(2 / 2) + 1).
  EXPECT_DOUBLE_EQ(rent.at("rent"), 0.5);
  // 250 sits in both accounts: ln(2 / 3) + 1 is below 1.
  EXPECT_DOUBLE_EQ(rent.at("250"), 0.5 * (std::log(2.0 / 3.0) + 1));
  auto food = TfIdf("Expenses:Food", index);
  // The divisor counts distinct tokens: grocer occurs twice among 250 and grocer, so its share is
  // 2 / 2, not 2 / 3.
  EXPECT_DOUBLE_EQ(food.at("grocer"), 2.0 / 2.0 * (std::log(2.0 / 2.0) + 1));
  // An account that is not in the index gives an empty map instead of an error.
  EXPECT_TRUE(TfIdf("Expenses:None", index).empty());
}

TEST(TfIdf, JsonFormOfTheModel) {
  Model model;
  model.Index = BuildIndex({posting("Expenses:Rent", 250, "Rent")});
  model.TfIdf["Expenses:Rent"] = TfIdf("Expenses:Rent", model.Index);
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, model); }));
  EXPECT_EQ(text,
            // One account: 0.5 * (ln(1 / 2) + 1).
            R"({"tf_idf":{"Expenses:Rent":{"250":0.15342640972002737,"rent":0.15342640972002737}},)"
            R"("index":{"docs":{"Expenses:Rent":{"250":1,"rent":1}},)"
            R"("tokens":{"250":{"Expenses:Rent":1},"rent":{"Expenses:Rent":1}}}})");
  // The same string is reused: Serialize replaces its contents, or the first model's text would
  // still be in front.
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, Model{}); }));
  EXPECT_EQ(text, R"({"tf_idf":{},"index":{"docs":{},"tokens":{}}})");
}

TEST(TfIdfCache, BuiltOncePerGenerationFromThePostingsTable) {
  auto db = db::Database::Open("");
  model::posting::Migrate(*db);
  model::price::Migrate(*db);
  store::Store store(db, config::Config());
  std::string text;
  ASSERT_TRUE(json::Serialize(
      text, [&](json::Writer& w) { return WriteJSON(w, *GetTfIdf(*store.Current())); }));
  EXPECT_EQ(text, R"({"tf_idf":{},"index":{"docs":{},"tokens":{}}})");

  std::vector<Posting> postings{posting("Expenses:Rent", 250, "Rent"),
                                posting("Assets:Checking", -250, "Rent")};
  // Writing to the table does not touch a model that was already built for the current generation,
  // so the next read still finds it empty.
  model::posting::UpsertAll(*db, postings);
  auto stale = GetTfIdf(*store.Current());
  EXPECT_TRUE(stale->Index.Docs.empty());
  store.ResetCaches();
  auto fresh = GetTfIdf(*store.Current());
  EXPECT_EQ(fresh->Index.Docs.size(), 2u);
  // Equal handles show that the second call returned the cached model and did not build another
  // one.
  EXPECT_EQ(GetTfIdf(*store.Current()), fresh);
  // Both accounts hold rent, so N and d are both 2, and rent is one of two distinct tokens: 0.5 *
  // (ln(2 / 3) + 1), about 0.297.
  EXPECT_DOUBLE_EQ(fresh->TfIdf.at("Expenses:Rent").at("rent"), 0.5 * (std::log(2.0 / 3.0) + 1));
  EXPECT_TRUE(stale->Index.Docs.empty());  // a reader's generation stays whole
}

}  // namespace
}  // namespace movra::prediction
