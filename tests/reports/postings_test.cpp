/*
 * Checks that postings rendered once to JSON text can be cut into arrays that match, byte for
 * byte, what the ordinary posting writer produces. The main test renders four awkward postings,
 * then for several index ranges compares the appended text with a fresh serialization of just
 * those postings. An empty ledger and a number that JSON cannot hold cover the edges.
 */
#include "reports/postings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "support/ledger.h"

namespace movra::reports {
namespace {

TEST(ReportPostingsTest, EmptyTable) {
  testing::Ledger ledger;
  EXPECT_TRUE(SnapshotInOrder(ledger.snapshot()).empty());
  EXPECT_FALSE(FirstPostingDate(ledger.snapshot()).has_value());
}

TEST(ReportPostingsTest, RenderedTextEqualsThePostingWriter) {
  // The first row mixes quotes, a backslash, UTF-8, a newline, a tab and a control byte, so
  // escaping must agree as well as number formatting.
  std::vector<Posting> postings(4);
  postings[0] = {7,
                 "tx \"1\"",
                 Time::Date(2023, 4, 1),
                 "Caf\xc3\xa9 \\ \"quoted\"\n\t\x01",
                 "Expenses:Food",
                 "INR",
                 0.1,
                 -1234567.891,
                 3.5e-7,
                 ""};
  // Very large, negative zero and long fractional values are where two number formatters most
  // easily differ.
  postings[1] = {8,    "2",  Time::Date(2023, 4, 1), "", "Assets:Equity:NIFTY", "NIFTY",
                 1e21, -0.0, 123456789012.25,        ""};
  postings[2] = {9, "3", Time::Date(2024, 2, 29), "plain", "Assets:Checking", "INR", 1, 100, 0, ""};
  postings[3] = {
      10, "4", Time::Date(2024, 2, 29).InZone(330), "zone", "Assets:Checking", "INR", 2, 5, 0, ""};
  RenderedPostings rendered;
  ASSERT_TRUE(rendered.Render(postings));

  // End is exclusive: {1, 3} takes postings 1 and 2, and {2, 2} must still give an empty array.
  for (PostingRange range : {PostingRange{0, 4}, PostingRange{1, 3}, PostingRange{2, 2}}) {
    std::vector<Posting> part(postings.begin() + long(range.Begin),
                              postings.begin() + long(range.End));
    std::string expected;
    ASSERT_TRUE(json::Serialize(
        expected, [&](json::Writer& w) { return model::posting::WriteJSON(w, part); }));
    std::string text;
    rendered.AppendArray(text, range);
    EXPECT_EQ(text, expected) << range.Begin << ".." << range.End;
  }

  // JSON has no infinity, so Render has to report failure.
  postings[1].Quantity = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(RenderedPostings().Render(postings));
}

}  // namespace
}  // namespace movra::reports
