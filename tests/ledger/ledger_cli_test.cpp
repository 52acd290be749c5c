/*
 * Checks how the output of ledger and hledger becomes postings and errors. Some tests write a
 * journal to a temporary directory and run the real programs over it, so both must be installed;
 * the others give fixed or generated text straight to ReadLedgerCSV, LedgerCSVReader and
 * ReadLedgerErrors. The reader that takes its text in pieces is held to the same answer as the one
 * that takes it whole: describe turns both results into one string each, and the strings must be
 * equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ledger/backends.h"
#include "ledger/journal_test_util.h"
#include "utils/time.h"

namespace movra::ledger {
namespace {

// The postings of a parse, one line each, and its error.
std::string describe(const ParseResult& r) {
  // The error comes first, so two results without postings still differ when their errors do.
  // std::to_string prints six decimals, enough for amounts, which arrive in hundred-thousandths:
  // "150000" reads as 1.500000.
  std::string out = r.error.value_or("no error") + "\n";
  for (const auto& p : r.postings)
    out += timetext::FormatStored(p.Date) + "|" + p.Payee + "|" + p.Account + "|" + p.Commodity +
           "|" + std::to_string(p.Quantity) + "|" + std::to_string(p.Amount) + "|" +
           p.TransactionID + "\n";
  return out;
}

// The text fed in pieces of `size` bytes, looking for whole records after
// every piece, as the output of a running program arrives.
std::string readInPieces(std::string_view text, size_t size) {
  ParseResult result;
  LedgerCSVReader reader([&](Posting& p) { result.postings.push_back(std::move(p)); }, 1);
  // substr shortens the last piece when fewer than `size` bytes remain. An empty text feeds
  // nothing and goes straight to Finish.
  for (size_t at = 0; at < text.size(); at += size) reader.Feed(text.substr(at, size));
  result.error = reader.Finish();
  // The callback has already received the records before a bad one by the time the error is known.
  // ReadLedgerCSV returns no postings with an error, so they are dropped here to make the two
  // results comparable.
  if (result.error) result.postings.clear();
  return describe(result);
}

TEST(LedgerCLI, MarketValueKeepsFiveDecimals) {
  testing::TempDir dir;
  // The second posting has no amount and is left for ledger to balance; only the first is checked.
  auto parsed = LedgerCLI().Parse(dir.Write("main.ledger",
                                            "2023/04/02 Tiny\n"
                                            "    Assets:Equity:FRAC    1 FRAC @ 0.1234567 INR\n"
                                            "    Assets:Checking\n"));
  ASSERT_FALSE(parsed.error) << *parsed.error;
  ASSERT_FALSE(parsed.postings.empty());
  const Posting& p = parsed.postings[0];
  EXPECT_EQ(p.Commodity, "FRAC");
  EXPECT_DOUBLE_EQ(p.Amount, 0.12346);
  // 0.12346 * 100000 should be 12346, but binary floating point can miss it by a tiny fraction,
  // hence the tolerance. An amount that kept all its digits would give 12345.67 and fail.
  double scaled = p.Amount * 100000;
  EXPECT_NEAR(scaled, std::round(scaled), 1e-6);
}

TEST(LedgerCLI, ErrorMessageEndsWithTheErrorLine) {
  testing::TempDir dir;
  std::string journal;
  for (int i = 0; i < 11; ++i) journal += "; comment line\n";
  journal += "2023/13/45 Broken date\n    Expenses:Food    40 INR\n    Assets:Checking\n";
  auto result = LedgerCLI().ValidateFile(dir.Write("broken.ledger", journal));
  ASSERT_EQ(result.errors.size(), 1u);
  const std::string& message = result.errors[0].Message;
  EXPECT_EQ(result.errors[0].LineFrom, 12u);
  ASSERT_GE(message.size(), 2u);
  // The message ends with a line break, so the search starts one character before it and finds the
  // break that precedes the last line. The size check above keeps the subtraction from wrapping
  // around. A message of one line has no earlier break, and its last line then starts at 0.
  size_t lastLine = message.rfind('\n', message.size() - 2);
  lastLine = lastLine == std::string::npos ? 0 : lastLine + 1;
  EXPECT_EQ(message.compare(lastLine, 7, "Error: "), 0) << message;
  EXPECT_EQ(message, "Error: Invalid date: 2023/13/45\n");
}

TEST(LedgerCLI, ReadsEveryNameLedgerAccepts) {
  // Each transaction's first posting carries the texts of one row; the
  // journal is run through the real programs. hledger reads the journal in
  // its own way (no `; Payee:` tag, no escapes in quoted commodities), so
  // it is compared only where both agree on what the journal says.
  struct Case {
    // The first three texts are written into the journal and the next three are what must be read
    // back. They differ where ledger interprets the text: two spaces and a semicolon end the
    // payee, a Payee tag replaces it, and an escaped n in a quoted commodity becomes a real line
    // break. The flag says whether hledger gets the row too.
    std::string header, account, amount;
    std::string payee, accountName, commodity;
    bool hledger;
  } cases[] = {
      {"x\\", "Assets:A", "10 INR", "x\\", "Assets:A", "INR", true},
      {"Say \"hi\", then \\\"go\\\"\\\\", "Assets:B", "10 INR", "Say \"hi\", then \\\"go\\\"\\\\",
       "Assets:B", "INR", true},
      {"a\",\"b", "Assets:\",\"", "10 INR", "a\",\"b", "Assets:\",\"", "INR", true},
      {"ends \",", "Assets:,", "10 INR", "ends \",", "Assets:,", "INR", true},
      {"p\\  ; note, \"n\" \\", "Assets:\"q\"\\", "10 INR", "p\\", "Assets:\"q\"\\", "INR", true},
      {"tagged\n    ; Payee: tag \"pay\" \\", "Assets:C", "10 INR", "tag \"pay\" \\", "Assets:C",
       "INR", false},
      {"q", "Assets:D\\", "10 \"A\\\"B\"", "q", "Assets:D\\", "A\"B", false},
      {"q", "Assets:E", "10 \"a,b\"", "q", "Assets:E", "\"a,b\"", true},
      {"q", "Assets:F", "10 \"A\\nB\"", "q", "Assets:F", "\"A\nB\"", false},
      {"q\\", "Assets:G\\", "10 \"A\\\\\"", "q\\", "Assets:G\\", "A\\", false},
  };
  // Transactions follow the order of the table, and the comparison below finds postings by
  // position alone, so this order must stay.
  auto journal = [&](bool hledgerOnly) {
    std::string text;
    for (const auto& c : cases)
      if (c.hledger || !hledgerOnly)
        text += "2023/01/05 " + c.header + "\n    " + c.account + "    " + c.amount +
                "\n    Assets:Checking\n\n";
    return text;
  };
  testing::TempDir dir;
  auto parsed = LedgerCLI().Parse(dir.Write("main.ledger", journal(false)));
  ASSERT_FALSE(parsed.error) << *parsed.error;
  // Each row gives two postings, its own and the one to Assets:Checking, so row i is found at 2 *
  // i and 2 * i + 1. The check also keeps those indexes in range.
  ASSERT_EQ(parsed.postings.size(), 2 * std::size(cases));
  auto hparsed = HLedgerCLI().Parse(dir.Write("h.ledger", journal(true)));
  ASSERT_FALSE(hparsed.error) << *hparsed.error;
  // Counts the rows hledger was given, since its list skips the others. The row with commodity
  // "a,b" is number 7 in the table but the sixth for hledger, so h is 5 there and its posting is
  // at 10.
  size_t h = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Posting& p = parsed.postings[2 * i];
    EXPECT_EQ(p.Payee, c.payee) << i;
    EXPECT_EQ(p.Account, c.accountName) << i;
    EXPECT_EQ(p.Commodity, c.commodity) << i;
    EXPECT_DOUBLE_EQ(p.Quantity, 10) << i;
    // The payee belongs to the transaction, so the balancing posting must carry it too, also when
    // it comes from a tag.
    EXPECT_EQ(parsed.postings[2 * i + 1].Payee, c.payee) << i;
    if (!c.hledger) continue;
    ASSERT_LT(2 * h, hparsed.postings.size());
    EXPECT_EQ(hparsed.postings[2 * h].Payee, p.Payee) << i;
    EXPECT_EQ(hparsed.postings[2 * h].Account, p.Account) << i;
    ++h;
  }
  // With every shared row compared, this shows that hledger returned no postings beyond them.
  EXPECT_EQ(2 * h, hparsed.postings.size());
}

TEST(LedgerCLI, ReadsCSVOutput) {
  // The nine fields are date, payee, account, commodity, quantity, amount in hundred-thousandths,
  // transaction id, the transaction's note and the posting's note. Quotes inside a field are
  // escaped with a backslash, and commas and line breaks inside the quotes belong to the field.
  auto parsed = ReadLedgerCSV(
      "\"2023/04/01\",\"Say \\\"hi\\\", then go\",\"Assets:Equity:NIFTY\",\"NIFTY\",\"10\","
      "\"100000000\",\"1\",\" txn \\\"one\\\"\n second\",\" own txn \\\"one\\\"\n second\"\n"
      "\"2023/12/31\",\"x\",\"Assets:Checking\",\"INR\",\"-0.5\",\"-1234567\",\"4\",\"\",\"\"\n");
  ASSERT_FALSE(parsed.error) << *parsed.error;
  ASSERT_EQ(parsed.postings.size(), 2u);
  EXPECT_EQ(parsed.postings[0].Payee, "Say \"hi\", then go");
  EXPECT_EQ(parsed.postings[0].TransactionID, "1");
  EXPECT_DOUBLE_EQ(parsed.postings[0].Amount, 1000);
  EXPECT_EQ(parsed.postings[1].Date, Time::Date(2023, 12, 31));
  EXPECT_DOUBLE_EQ(parsed.postings[1].Quantity, -0.5);
  // -1234567 hundred-thousandths are -12.34567; the sign and all five decimals survive.
  EXPECT_DOUBLE_EQ(parsed.postings[1].Amount, -12.34567);
  // ledger's note of a posting is its own comment and then its
  // transaction's; the note is the transaction's lines first.
  EXPECT_EQ(parsed.postings[0].Note, "txn \"one\"\nsecond\nown");
  EXPECT_EQ(parsed.postings[1].Note, "");
}

TEST(LedgerCLI, UnreadableOutputIsAnErrorWithoutPostings) {
  // Put before most of the bad records, this valid one shows that an error also discards postings
  // read earlier and that the message names the right line.
  const std::string good = "\"2023/04/01\",\"p\",\"A\",\"INR\",\"1\",\"100000\",\"1\",\"\",\"\"\n";
  struct Case {
    std::string text, error;
  } cases[] = {
      {good + "\"2023/04/02\",\"p\",\"A\",\"INR\",\"1\",\"100000\",\"1\",\"\"\n",
       "record on line 2: expected 9 quoted fields"},
      {good + "\"2023/04/02\",\"p\",\"A\",\"INR\",\"1\",\"100000\",\"1\",\"\",\"\n",
       "record on line 2: expected 9 quoted fields"},
      {"\"2023/04/01\",\"p\"\n", "record on line 1: expected 9 quoted fields"},
      {good + "\"2023-04-02\",\"p\",\"A\",\"INR\",\"1\",\"100000\",\"1\",\"\",\"\"\n",
       "record on line 2: cannot parse date \"2023-04-02\""},
      {good + "\"2023/4/2\",\"p\",\"A\",\"INR\",\"1\",\"100000\",\"1\",\"\",\"\"\n",
       "record on line 2: cannot parse date \"2023/4/2\""},
      {good + "\"2023/04/02\",\"p\",\"A\",\"INR\",\"1,000\",\"100000\",\"1\",\"\",\"\"\n",
       "record on line 2: cannot parse quantity \"1,000\""},
      {good + "\"2023/04/02\",\"p\",\"A\",\"INR\",\"1\",\"\",\"1\",\"\",\"\"\n",
       "record on line 2: cannot parse amount \"\""},
  };
  for (const auto& c : cases) {
    auto parsed = ReadLedgerCSV(c.text);
    EXPECT_EQ(parsed.error.value_or(""), c.error) << c.text;
    EXPECT_TRUE(parsed.postings.empty()) << c.text;
    // Small pieces cut through fields, escapes and separators, and the error must still name the
    // same line and value.
    for (size_t piece : {1, 2, 7}) EXPECT_EQ(readInPieces(c.text, piece), describe(parsed));
  }
}

TEST(LedgerCLI, OutputReadAsItArrivesGivesWhatTheWholeTextGives) {
  // Records of fields that make the boundaries hard to see (line breaks,
  // quotes, commas, a field that ends in a backslash), some of them spoilt
  // by one character: however the text is cut into pieces, the postings and
  // the first error must be those of the whole text.
  std::mt19937 random(13);
  // One ordinary letter and the four characters that matter to the format: backslash, quote, comma
  // and line break.
  const std::string alphabet = "a\\\",\n";
  auto field = [&] {
    std::string text;
    for (size_t n = random() % 5; n > 0; --n) text += alphabet[random() % alphabet.size()];
    return text;
  };
  // Only quotes are escaped, backslashes are not. A field holding a and a backslash is therefore
  // written as "a\", whose closing quote looks like an escaped one until more text is seen.
  auto quoted = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
  };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (size_t n = 1 + random() % 5; n > 0; --n) {
      // About one date in eight is random text, and so is one quantity in eight, so that many
      // records fail on a value while their quoting is intact.
      std::string day = random() % 8 ? "2023/04/0" + std::to_string(1 + random() % 9) : field();
      text += quoted(day) + "," + quoted(field()) + "," + quoted(field()) + "," + quoted(field()) +
              "," + quoted(random() % 8 ? "1.5" : field()) + "," + quoted("150000") + "," +
              quoted(field()) + "," + quoted(field()) + "," + quoted(field()) + "\n";
    }
    // About a third of the texts lose or gain one character at a random place. There is at least
    // one record, so the text is never empty and the remainder is defined.
    if (random() % 3 == 0) {
      size_t at = random() % text.size();
      if (random() % 2)
        text.erase(at, 1);
      else
        text.insert(at, 1, alphabet[random() % alphabet.size()]);
    }
    std::string whole = describe(ReadLedgerCSV(text));
    for (size_t piece : {1, 2, 3, 5, 11}) ASSERT_EQ(readInPieces(text, piece), whole) << text;
  }
}

TEST(LedgerCLI, ReadsErrorTexts) {
  // Captured from ledger 3.3: an unbalanced transaction in the main file
  // followed by a bad date in an included file.
  std::string text =
      "While parsing file \"/j/main.ledger\", line 5:\n"
      "While balancing transaction from \"/j/main.ledger\", lines 3-5:\n"
      "> 2023/04/05 unbalanced\n"
      ">     A   10 INR\n"
      ">     B   -5 INR\n"
      "Unbalanced remainder is:\n"
      "               5 INR\n"
      "Amount to balance against:\n"
      "              10 INR\n"
      "Error: Transaction does not balance\n"
      "In file included from \"/j/main.ledger\", line 7:\n"
      "While parsing file \"/j/dates.ledger\", line 15:\n"
      "While parsing transaction:\n"
      "> 2023/13/45 bad date\n"
      "Error: Invalid date: 2023/13/45\n";
  auto errors = ReadLedgerErrors(text);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].LineFrom, 5u);
  EXPECT_EQ(errors[0].LineTo, 5u);
  EXPECT_EQ(errors[0].Message,
            "Unbalanced remainder is:\n               5 INR\nAmount to balance against:\n"
            "              10 INR\nError: Transaction does not balance\n");
  EXPECT_EQ(errors[1].LineFrom, 15u);
  EXPECT_EQ(errors[1].Message, "Error: Invalid date: 2023/13/45\n");

  // An error that names no file and line gives no entry.
  EXPECT_TRUE(ReadLedgerErrors("Error: Cannot read journal file\n").empty());
  EXPECT_TRUE(ReadLedgerErrors("").empty());
  auto huge = ReadLedgerErrors("While parsing file \"x\", line 99999999999999999999:\nError: e\n");
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].LineFrom, 0u);
}

}  // namespace
}  // namespace movra::ledger
