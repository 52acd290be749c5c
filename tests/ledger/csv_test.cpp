/*
 * Checks the reader that splits ledger's quoted output into records with a fixed number of fields.
 * ledger escapes quotation marks but not backslashes, so a backslash before a quotation mark may
 * be an escape or the last character of a field, and the reader has to tell which. Hand-picked
 * texts, random fields quoted by ledgerQuoted and malformed records all go through readAll.
 */
#include "ledger/csv.h"

#include <gtest/gtest.h>

#include <random>

namespace movra::ledger::csv {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Next returns false at the end of the text and on a fault alike, so the error has to be read
// afterwards; an empty string stands for a normal end.
std::pair<Records, std::string> readAll(std::string_view text, size_t fields) {
  Reader reader(text, fields);
  Records records;
  std::vector<std::string> record;
  while (reader.Next(record)) records.push_back(record);
  return {records, reader.error().value_or("")};
}

// What ledger's quoted() makes of a field.
std::string ledgerQuoted(const std::string& field) {
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(LedgerCSV, ReadsLedgerQuoting) {
  // The texts as ledger 3.3 prints them (see the journal tests of LedgerCLI).
  struct Case {
    std::string text;
    Records records;
  } cases[] = {
      {"", {}},
      {"\"a\",\"b\"\n", {{"a", "b"}}},
      {"\"a\",\"b\"", {{"a", "b"}}},
      {"\"\",\"\"\n\"c\",\"\"\n", {{"", ""}, {"c", ""}}},
      {"\"x\\\",\"1\"\n", {{"x\\", "1"}}},
      {"\"say \\\"hi\\\", then\",\"1\"\n", {{"say \"hi\", then", "1"}}},
      {"\"c\\\\\"d\\\\\",\"1\"\n", {{"c\\\"d\\\\", "1"}}},
      {"\"a,\",\",\"\n", {{"a,", ","}}},
      {"\"\\\",\\\"\",\"\\\",\"\n", {{"\",\"", "\","}}},
      {"\"\\,\",\"\\\\\"\n", {{"\\,", "\\\\"}}},
      {"\"\\\"A\nB\\\"\",\"1\"\n\"n\",\"2\"\n", {{"\"A\nB\"", "1"}, {"n", "2"}}},
  };
  for (const auto& c : cases) {
    auto [records, error] = readAll(c.text, 2);
    EXPECT_EQ(error, "") << c.text;
    EXPECT_EQ(records, c.records) << c.text;
  }
}

TEST(LedgerCSV, EveryFieldComesBackAsItWasWritten) {
  // Fields drawn from the characters that make quoting hard: whatever they
  // hold, the reader must return exactly what quoted() was given.
  std::mt19937 random(7);
  const std::string alphabet = "a\\\",\n";
  for (int round = 0; round < 2000; ++round) {
    // A round has 1 to 3 records of three fields, and a field has 0 to 5 characters, so empty
    // fields occur too.
    Records written(1 + random() % 3, std::vector<std::string>(3));
    std::string text;
    for (auto& record : written) {
      for (size_t k = 0; k < record.size(); ++k) {
        for (size_t n = random() % 6; n > 0; --n) record[k] += alphabet[random() % alphabet.size()];
        text += (k ? "," : "") + ledgerQuoted(record[k]);
      }
      text += "\n";
    }
    auto [records, error] = readAll(text, 3);
    ASSERT_EQ(error, "") << text;
    ASSERT_EQ(records, written) << text;
  }
}

TEST(LedgerCSV, RejectsTextThatIsNotRecordsOfTheFieldCount) {
  struct Case {
    // Lines count from 1, and a blank line between records is itself a fault, reported with its
    // own line number.
    std::string text, error;
  } cases[] = {
      {"\"a\",\"b\"\n\"c\"\n", "record on line 2: expected 2 quoted fields"},
      {"\"a\",\"b\"\n\"c\",\"d\",\"e\"\n", "record on line 2: expected 2 quoted fields"},
      {"\"a\",\"b\"\n\"c\",\"d\n", "record on line 2: expected 2 quoted fields"},
      {"\"a\",b\"\n", "record on line 1: expected 2 quoted fields"},
      {"\"a\" ,\"b\"\n", "record on line 1: expected 2 quoted fields"},
      {"\"a\",\"b\"\n\n\"c\",\"d\"\n", "record on line 2: expected 2 quoted fields"},
      {"\"a\",\"b\"x\n", "record on line 1: expected 2 quoted fields"},
  };
  for (const auto& c : cases) {
    auto [records, error] = readAll(c.text, 2);
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(records.empty()) << c.text;
  }
}

}  // namespace
}  // namespace movra::ledger::csv
