/*
 * Checks how hledger's output turns into postings and error locations. Literal JSON and error
 * texts go straight to ReadHLedgerJSON and ReadHLedgerErrors, while other tests write journals to
 * a temporary directory and run the installed program through HLedgerCLI. readInPieces feeds the
 * same JSON through the streaming form of the reader, whose outcome must match that of the whole
 * text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/config.h"
#include "ledger/backends.h"
#include "ledger/journal_test_util.h"

namespace movra::ledger {
namespace {

// The text parsed as a stream that arrives `size` bytes at a time.
ParseResult readInPieces(std::string_view text, size_t size) {
  ParseResult result;
  result.error = ReadHLedgerJSON(
      [&](char* into, size_t capacity) {
        // The smallest of the three keeps the copy inside both the buffer and the remaining text.
        // With 12 bytes and a size of 5 the calls return 5, 5, 2 and then 0, which marks the end.
        size_t n = std::min({size, capacity, text.size()});
        // The copy has to come before remove_prefix, which moves the start of text.
        std::copy_n(text.data(), n, into);
        text.remove_prefix(n);
        return n;
      },
      [&](Posting& p) { result.postings.push_back(std::move(p)); }, "INR");
  // Postings are handed over while the stream is still being read, so some may have arrived before
  // a fault. Dropping them gives the same outcome as the whole-text form, which returns none with
  // an error.
  if (result.error) result.postings.clear();
  return result;
}

TEST(HLedgerCLI, ReadsAmountsAndPrices) {
  testing::TempDir dir;
  // The rule at the top adds a 5 INR tip and its -5 INR counterpart to a transaction with an
  // Expenses:Food posting, which here is the second one alone.
  std::string journal =
      "= Expenses:Food\n"
      "    Expenses:Tips    5 INR\n"
      "    Assets:Checking    -5 INR\n"
      "\n"
      "2023/04/01 Mixed\n"
      "    Assets:Wallet    10 INR\n"
      "    Assets:Wallet    5 USD\n"
      "    Assets:Checking\n"
      "\n"
      "2023/04/02 Zero beside an amount\n"
      "    Expenses:Food    10 INR\n"
      "    Assets:Cash    0\n"
      "    Assets:Checking\n"
      "\n"
      "2023/04/03 Total price\n"
      "    Assets:Equity:X    10 X @@ 50 INR\n"
      "    Assets:Equity:Y    -4 Y @@ 100 INR\n"
      "    Assets:Checking   -50 INR\n"
      "    Assets:Checking   100 INR\n";
  auto parsed = HLedgerCLI().Parse(dir.Write("main.ledger", journal));
  ASSERT_FALSE(parsed.error) << *parsed.error;

  // A total price is taken as it stands, with the sign of the quantity: 10 X @@ 50 gives 50, not
  // 500, and -4 Y @@ 100 gives -100. In the first transaction the omitted amount is -10 INR and -5
  // USD together, of which -10 INR is kept.
  struct Want {
    std::string account, commodity;
    double quantity, amount;
  } want[] = {
      {"Assets:Wallet", "INR", 10, 10},
      {"Assets:Wallet", "USD", 5, 5},
      // Several commodities in one amount: the first counts.
      {"Assets:Checking", "INR", -10, -10},
      {"Expenses:Food", "INR", 10, 10},
      {"Expenses:Tips", "INR", 5, 5},
      {"Assets:Checking", "INR", -5, -5},
      {"Assets:Cash", "", 0, 0},
      // hledger lists a commodity-less zero before the -10 INR it balances.
      {"Assets:Checking", "INR", -10, -10},
      {"Assets:Equity:X", "X", 10, 50},
      {"Assets:Equity:Y", "Y", -4, -100},
      {"Assets:Checking", "INR", -50, -50},
      {"Assets:Checking", "INR", 100, 100},
  };
  // Stops the test on a different count, since the loop indexes parsed.postings by the length of
  // want.
  ASSERT_EQ(parsed.postings.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const Posting& p = parsed.postings[i];
    EXPECT_EQ(p.Account, want[i].account) << i;
    EXPECT_EQ(p.Commodity, want[i].commodity) << i;
    EXPECT_DOUBLE_EQ(p.Quantity, want[i].quantity) << i;
    EXPECT_DOUBLE_EQ(p.Amount, want[i].amount) << i;
  }
  // IDs are hledger's transaction index as text. Positions 0, 3 and 11 fall in the first, second
  // and third transaction, whose postings number 3, 5 and 4.
  EXPECT_EQ(parsed.postings[0].TransactionID, "1");
  EXPECT_EQ(parsed.postings[3].TransactionID, "2");
  EXPECT_EQ(parsed.postings[11].TransactionID, "3");
}

TEST(HLedgerCLI, ReadsJSONExport) {
  // Keys in other letter cases, an empty amount list, a large index, a
  // unit price.
  auto parsed = ReadHLedgerJSON(R"([
    {"TDATE": "2024-02-29", "tDescription": "Leap", "tindex": 12345678901,
     "tpostings": [
       {"paccount": "Assets:Empty", "pamount": []},
       {"PAccount": "Assets:Fund", "pamount": [{"acommodity": "F",
         "aquantity": {"floatingPoint": 2.5},
         "aprice": {"tag": "UnitPrice", "contents": {"aquantity": {"floatingPoint": 40.2}}}}]},
       {"paccount": "Assets:Checking", "pamount": [{"acommodity": "EUR",
         "aquantity": {"floatingPoint": -100.5}, "aprice": null}]}
     ]},
    {"tdate": "2024-03-01", "tdescription": "No postings", "tindex": 2, "tpostings": []}
  ])",
                                "EUR");
  ASSERT_FALSE(parsed.error) << *parsed.error;
  // The second transaction has no postings and adds nothing to the three of the first.
  ASSERT_EQ(parsed.postings.size(), 3u);
  const Posting& empty = parsed.postings[0];
  EXPECT_EQ(empty.Date, Time::Date(2024, 2, 29));
  EXPECT_EQ(empty.Payee, "Leap");
  // 12345678901 does not fit in 32 bits, so the index must be held in a wider type on its way to
  // text.
  EXPECT_EQ(empty.TransactionID, "12345678901");
  // A posting without amounts is kept, with zero quantity and the default currency passed as the
  // second argument.
  EXPECT_EQ(empty.Commodity, "EUR");
  EXPECT_EQ(empty.Quantity, 0);
  EXPECT_EQ(empty.Amount, 0);
  EXPECT_EQ(parsed.postings[1].Account, "Assets:Fund");
  // A unit price is multiplied by the quantity: 2.5 * 40.2 = 100.5, which the -100.5 EUR posting
  // balances.
  EXPECT_DOUBLE_EQ(parsed.postings[1].Amount, 2.5 * 40.2);
  EXPECT_DOUBLE_EQ(parsed.postings[2].Amount, -100.5);
}

TEST(HLedgerCLI, UnreadableJSONIsAnErrorWithoutPostings) {
  // This text is 85 characters long, and the offsets below depend on it: "[" + good + "," ends at
  // 1 + 85 + 1 = 87, and in "[3, " + good + ", }" the stray brace sits at 4 + 85 + 2 = 91.
  // Changing it means changing those numbers.
  const std::string good =
      R"({"tdate": "2023-04-01", "tindex": 1, "tpostings": [{"paccount": "A", "pamount": []}]})";
  struct Case {
    // Transactions are counted from 1 in the messages. The last text is built with an explicit
    // length to keep its zero byte; the document ends there, so the bracket after it is no error.
    std::string text, error;
  } cases[] = {
      {"", "hledger JSON: The document is empty. (at offset 0)"},
      {"[" + good + ",", "hledger JSON: Invalid value. (at offset 87)"},
      {R"({"tdate": "2023-04-01"})", "hledger JSON: not a list of transactions"},
      {"[" + good + ", 3]", "hledger JSON: transaction 2: not a JSON object"},
      {"[" + good + R"(, {"tdate": "2023/04/01"}])",
       "hledger JSON: transaction 2: cannot parse date \"2023/04/01\""},
      {R"([{"tindex": 1}])", "hledger JSON: transaction 1: cannot parse date \"\""},
      {R"([{"tdate": "2023-04-01", "tindex": "1"}])",
       "hledger JSON: transaction 1: \"tindex\" is not an integer"},
      {R"([{"tdate": "2023-04-01", "tpostings": {}}])",
       "hledger JSON: transaction 1: \"tpostings\" is not a list"},
      {R"([{"tdate": "2023-04-01", "tpostings": [{"pamount": 5}]}])",
       "hledger JSON: transaction 1: a posting is not of the expected form"},
      // A fault in the text outranks one in a transaction before it.
      {"[3, " + good + ", }", "hledger JSON: Invalid value. (at offset 91)"},
      {R"({"tdate": "2023-04-01"} [)",
       "hledger JSON: The document root must not be followed by other values. (at offset 24)"},
      {"[" + good + std::string("]\0[", 3), ""},
  };
  for (const auto& c : cases) {
    auto parsed = ReadHLedgerJSON(c.text);
    EXPECT_EQ(parsed.error.value_or(""), c.error) << c.text;
    // Postings and an error exclude each other: a fault in transaction 2 also discards those of
    // transaction 1.
    EXPECT_EQ(parsed.postings.empty(), !c.error.empty()) << c.text;
    // Pieces of 1 and 5 bytes split keys, numbers and dates between reads, which must change
    // neither the error, with its offset, nor the number of postings.
    for (size_t piece : {1, 5}) {
      auto pieces = readInPieces(c.text, piece);
      EXPECT_EQ(pieces.error, parsed.error) << c.text;
      EXPECT_EQ(pieces.postings.size(), parsed.postings.size()) << c.text;
    }
  }
}

// Error texts as hledger prints them: the form with "Error: " and the
// older forms of hledger 1.25 (captured from it).
TEST(HLedgerCLI, ReadsErrorLocations) {
  struct Case {
    std::string text;
    // A range "7-9" gives both ends, while "12:5" is a line and a column and gives 12 to 12. A
    // line number too large for 64 bits gives 0 to 0 but keeps the message.
    uint64_t from, to;
    // The message starts after the line that holds the location, so the file name and the
    // "hledger:" prefix are not part of it. For included files the location is that of the
    // innermost file, 15 in the example.
    std::string message;
  } cases[] = {
      {"hledger: Error: /j/main.ledger:7-9:\ncould not balance\n", 7, 9, "could not balance\n"},
      {"hledger: Error: /j/main.ledger:7-9\nx\n", 7, 9, "x\n"},
      {"hledger: Error: /j/main.ledger:12:5:\n  |\n12 | bad\n", 12, 12, "  |\n12 | bad\n"},
      {"hledger: Error: /j/main.ledger:12:\nx\n", 12, 12, "x\n"},
      {"hledger: Error: /j/main.ledger:99999999999999999999:\nx\n", 0, 0, "x\n"},
      // hledger 1.25: parse errors.
      {"hledger: /j/main.ledger:5:1:\n  |\n5 | 2023/13/45 bad date\n  | ^^^^^^^^^^\n"
       "well-formed but invalid date: 2023/13/45\n\n",
       5, 5,
       "  |\n5 | 2023/13/45 bad date\n  | ^^^^^^^^^^\nwell-formed but invalid date: "
       "2023/13/45\n\n"},
      {"hledger: /j/dir:with:colons/main.ledger:6:12:\nx\n", 6, 6, "x\n"},
      // hledger 1.25: an error inside an included file, two levels deep.
      {"hledger: in file included from /j/main.ledger,\nin file included from /j/b.ledger,\n"
       "/j/c.ledger:15:1:\n  |\nx\n",
       15, 15, "  |\nx\n"},
      // hledger 1.25: an unbalanced transaction.
      {"hledger: \"/j/main.ledger\" (lines 5-7)\ncould not balance this transaction:\n"
       "real postings' sum should be 0 but is: 5 INR\n2023-04-05 unbalanced\n    A  10 INR\n\n",
       5, 7,
       "could not balance this transaction:\nreal postings' sum should be 0 but is: 5 INR\n"
       "2023-04-05 unbalanced\n    A  10 INR\n\n"},
      {"hledger: \"/j/a \\\"b\\\".ledger\" (lines 10-12)\nx\n", 10, 12, "x\n"},
      // hledger 1.25: a failed balance assertion.
      {"hledger: balance assertion: \"/j/main.ledger\" (line 6, column 16)\ntransaction:\n"
       "2023-04-05 x\n\nassertion details:\ndifference: -15\n\n",
       6, 6, "transaction:\n2023-04-05 x\n\nassertion details:\ndifference: -15\n\n"},
      {"hledger: something: \"/j/main.ledger\" (line 3)\nx\n", 3, 3, "x\n"},
  };
  for (const auto& c : cases) {
    auto errors = ReadHLedgerErrors(c.text);
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].LineFrom, c.from) << c.text;
    EXPECT_EQ(errors[0].LineTo, c.to) << c.text;
    EXPECT_EQ(errors[0].Error, "") << c.text;
    EXPECT_EQ(errors[0].Message, c.message) << c.text;
  }
  // Text without a line number yields no entry at all, even when it names the journal file.
  for (std::string text : {"", "hledger: this regular expression could not be compiled: (\n",
                           "hledger: /j/main.ledger: openFile: does not exist\n"})
    EXPECT_TRUE(ReadHLedgerErrors(text).empty()) << text;
}

TEST(HLedgerCLI, ValidatesBrokenJournals) {
  testing::TempDir dir;
  const std::string ok = "2023/04/01 ok\n    A   10 INR\n    B\n\n";
  dir.Write("dates.ledger",
            ok + "2023/04/02 fine\n    A   1 INR\n    B\n\n2023/13/45 bad\n    A   1 INR\n    B\n");
  struct Case {
    std::string name, text;
    uint64_t from, to;
    std::string inMessage;
  } cases[] = {
      {"unbalanced", ok + "2023/04/05 unbalanced\n    A   10 INR\n    B   -5 INR\n", 5, 7,
       "could not balance this transaction"},
      {"date", ok + "2023/13/45 bad date\n    A   10 INR\n    B\n", 5, 5, "invalid date"},
      {"amount", ok + "2023/04/05 bad amount\n    A   10..0 INR\n    B\n", 6, 6, "invalid number"},
      {"syntax", ok + "2023/04/05 x\n    A   10 INR @ 5 USD @ 3\n    B\n", 6, 6, "unexpected"},
      {"assertion", ok + "2023/04/05 assert\n    A   10 INR = 5 INR\n    B\n", 6, 6,
       "assertion details"},
      {"included", "include dates.ledger\n", 9, 9, "invalid date"},
  };
  for (const auto& c : cases) {
    // The journal is written beside dates.ledger, which lets the relative include find it.
    auto result = HLedgerCLI().ValidateFile(dir.Write(c.name + ".ledger", c.text));
    ASSERT_TRUE(result.error) << c.name;
    EXPECT_EQ(*result.error, "exit status 1");
    ASSERT_EQ(result.errors.size(), 1u) << c.name;
    EXPECT_EQ(result.errors[0].LineFrom, c.from) << c.name;
    EXPECT_EQ(result.errors[0].LineTo, c.to) << c.name;
    // A fragment is enough here, because the full wording belongs to the installed hledger; exact
    // texts are compared in the test of ReadHLedgerErrors.
    EXPECT_NE(result.errors[0].Message.find(c.inMessage), std::string::npos)
        << c.name << ": " << result.errors[0].Message;
  }
}

}  // namespace
}  // namespace movra::ledger
