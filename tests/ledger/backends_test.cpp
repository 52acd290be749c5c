// Behaviour both journal backends share, checked against the real ledger
// and hledger programs.
#include "ledger/backends.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <tuple>

#include "config/config.h"
#include "ledger/journal_test_util.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::ledger {
namespace {

// One parameter of the suite: the program's name, used to run or imitate it, and a factory for the
// backend that drives it.
struct Backend {
  std::string program;
  std::function<std::unique_ptr<Ledger>()> make;
};

// Becomes the last part of the test name, as in RealPrograms/Backends.ConcurrentCalls/hledger.
// GoogleTest wants these names unique and made of letters, digits and underscores.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.program;
}

class Backends : public ::testing::TestWithParam<Backend> {
 protected:
  // Builds a new backend on each call; a test that needs one shared object has to keep the result.
  std::unique_ptr<Ledger> backend() const { return GetParam().make(); }
  // GoogleTest creates a fixture object per test, so the journals of one test are not seen by
  // another.
  testing::TempDir dir;
};

// Two transactions with four postings. The first balances as 10 × 100 - 1000 = 0; the last posting
// has no amount, so the program has to infer -5000.
constexpr const char* kPurchase =
    "2023/04/01 Buy \"Nifty\" units\n"
    "    Assets:Equity:NIFTY    10 NIFTY @ 100 INR\n"
    "    Assets:Checking    -1000 INR\n"
    "\n"
    "2023/04/02 Salary\n"
    "    Assets:Checking    5000 INR\n"
    "    Income:Salary:Acme\n";

TEST_P(Backends, ParsesPostingsInJournalOrder) {
  auto parsed = backend()->Parse(dir.Write("main.ledger", kPurchase));
  ASSERT_FALSE(parsed.error) << *parsed.error;
  // An ASSERT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(parsed.postings.size(), 4u);

  const Posting& units = parsed.postings[0];
  EXPECT_EQ(units.Date, Time::Date(2023, 4, 1));
  EXPECT_EQ(units.Date.offsetMinutes(), 0);
  EXPECT_EQ(units.Payee, "Buy \"Nifty\" units");
  EXPECT_EQ(units.Account, "Assets:Equity:NIFTY");
  EXPECT_EQ(units.Commodity, "NIFTY");
  // Quantity counts units and Amount is their cost: 10 NIFTY at 100 give 1000. For a posting in
  // INR, like the next one, the two are equal.
  EXPECT_DOUBLE_EQ(units.Quantity, 10);
  EXPECT_DOUBLE_EQ(units.Amount, 1000);
  // Parsing leaves the ID and the market amount at zero.
  EXPECT_EQ(units.ID, 0u);
  EXPECT_EQ(units.MarketAmount, 0);

  const Posting& cash = parsed.postings[1];
  EXPECT_EQ(cash.Account, "Assets:Checking");
  EXPECT_EQ(cash.Commodity, "INR");
  EXPECT_DOUBLE_EQ(cash.Quantity, -1000);
  EXPECT_DOUBLE_EQ(cash.Amount, -1000);

  EXPECT_EQ(parsed.postings[2].Payee, "Salary");
  EXPECT_EQ(parsed.postings[2].Date, Time::Date(2023, 4, 2));
  EXPECT_EQ(parsed.postings[3].Account, "Income:Salary:Acme");
  EXPECT_DOUBLE_EQ(parsed.postings[3].Amount, -5000);

  // Only equality between IDs is checked, not their text, because the two programs yield different
  // ones.
  EXPECT_FALSE(units.TransactionID.empty());
  EXPECT_EQ(units.TransactionID, cash.TransactionID);
  EXPECT_EQ(parsed.postings[2].TransactionID, parsed.postings[3].TransactionID);
  EXPECT_NE(units.TransactionID, parsed.postings[2].TransactionID);
}

// The work that a sync overlaps with the program's start: it runs once,
// while the program is running, before the first posting is handed over.
TEST_P(Backends, StartedRunsWhileTheProgramRunsBeforeAnyPosting) {
  // Linux lists here the processes started by one thread, hence the thread ID in the path. The
  // check therefore relies on Read starting the program from the calling thread.
  auto children = [] {
    std::ifstream in("/proc/self/task/" + std::to_string(::gettid()) + "/children");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int started = 0;
  std::string running;
  // Starts at a value other than the expected 0, so a callback that never ran cannot pass for one
  // that ran before the first posting.
  size_t postingsBefore = 99;
  std::vector<std::string> accounts;
  auto error = backend()->Read(
      dir.Write("main.ledger", kPurchase), [&](Posting& p) { accounts.push_back(p.Account); },
      [&] {
        ++started;
        running = children();
        postingsBefore = accounts.size();
      });
  ASSERT_FALSE(error) << *error;
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(running.empty());
  EXPECT_EQ(postingsBefore, 0u);
  EXPECT_EQ(accounts.size(), 4u);
  // Empty again: by the time Read returns, it has also waited for the program to end.
  EXPECT_TRUE(children().empty());
}

TEST_P(Backends, EmptyJournalGivesNoPostings) {
  auto parsed = backend()->Parse(dir.Write("empty.ledger", ""));
  EXPECT_FALSE(parsed.error);
  EXPECT_TRUE(parsed.postings.empty());
}

TEST_P(Backends, ValidFileGivesNoErrors) {
  auto result = backend()->ValidateFile(dir.Write("main.ledger", kPurchase));
  EXPECT_FALSE(result.error);
  EXPECT_TRUE(result.errors.empty());
  std::string out;
  // No errors must be written as an empty array, not as null.
  ASSERT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, result.errors); }));
  EXPECT_EQ(out, "[]");
}

TEST_P(Backends, SyntaxErrorOnLine12) {
  std::string journal =
      "2023/04/01 One\n"  // 1
      "    Expenses:Food    10 INR\n"
      "    Assets:Checking\n"
      "\n"
      "2023/04/02 Two\n"  // 5
      "    Expenses:Food    20 INR\n"
      "    Assets:Checking\n"
      "\n"
      "2023/04/03 Three\n"  // 9
      "    Expenses:Food    30 INR\n"
      "    Assets:Checking\n"
      "2023/13/45 Broken date\n"  // 12
      "    Expenses:Food    40 INR\n"
      "    Assets:Checking\n";
  auto result = backend()->ValidateFile(dir.Write("broken.ledger", journal));
  ASSERT_TRUE(result.error);
  // The error holds just the program's exit status; what went wrong, and where, is in the list of
  // errors.
  EXPECT_EQ(*result.error, "exit status 1");
  ASSERT_EQ(result.errors.size(), 1u);
  const LedgerFileError& e = result.errors[0];
  EXPECT_EQ(e.LineFrom, 12u);
  EXPECT_EQ(e.LineTo, 12u);
  // The program's text goes to Message, with its final newline kept, and Error stays empty.
  EXPECT_EQ(e.Error, "");
  ASSERT_FALSE(e.Message.empty());
  EXPECT_EQ(e.Message.back(), '\n');
  EXPECT_NE(e.Message.find("2023/13/45"), std::string::npos) << e.Message;
}

TEST_P(Backends, FailedParseIsFatalWithTheProgramsErrorText) {
  // The space in the name also checks that the path reaches the program as a single argument.
  std::string missing = dir.path() + "/no such journal.ledger";
  // Running the program directly gives the text to expect, so the test does not depend on its
  // wording. The arguments follow those of each backend; if a backend's change in a way that
  // alters the message, change them here too.
  std::vector<std::string> args =
      GetParam().program == "ledger"
          ? std::vector<std::string>{"-f", missing, "csv", "--csv-format", kLedgerCSVFormat}
          : std::vector<std::string>{"-f", missing, "--auto", "print", "-Ojson"};
  std::string expected = process::Run(GetParam().program, args).err;
  // Without this, an empty message on both sides would count as a match.
  ASSERT_FALSE(expected.empty());
  try {
    backend()->Parse(missing);
    FAIL() << "no fatal error";
  } catch (const movra::Error& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

TEST_P(Backends, MissingProgramIsFatal) {
  std::string journal = dir.Write("main.ledger", kPurchase);
  // With an empty directory as the whole PATH neither program can be found, while the journal
  // itself is valid.
  testing::TempDir emptyDir;
  testing::ScopedPath path(emptyDir.path());
  std::string expected = "exec: \"" + GetParam().program + "\": executable file not found in $PATH";
  // Here ValidateFile throws just as Parse does, whereas a fault in the journal comes back in its
  // result.
  for (bool validate : {false, true}) {
    try {
      if (validate)
        backend()->ValidateFile(journal);
      else
        backend()->Parse(journal);
      // ADD_FAILURE lets the loop go on to the second mode; FAIL would return from the test.
      ADD_FAILURE() << "no fatal error, validate=" << validate;
    } catch (const movra::Error& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

TEST_P(Backends, ProgramsPastTheTimeLimitAreStopped) {
  // A program of the backend's name that never ends.
  testing::TempDir bin;
  std::string program = bin.Write(GetParam().program, "#!/bin/sh\nsleep 30\n");
  ::chmod(program.c_str(), 0755);
  // The script's directory comes first so that it is found before the real program; the system
  // directories stay in so that the script can find sleep.
  testing::ScopedPath path(bin.path() + ":/usr/bin:/bin");
  testing::ScopedEnv limit("MOVRA_PROGRAM_TIME_LIMIT", "0.3");
  std::string journal = dir.Write("main.ledger", kPurchase);
  // The limit is given in seconds and reported in milliseconds, so 0.3 becomes 300 ms.
  std::string expected = GetParam().program + " did not finish within 300 ms and was stopped";

  // The same timeout takes two forms: ValidateFile returns it, as the error and as one entry with
  // a newline added, while Parse throws it.
  auto result = backend()->ValidateFile(journal);
  EXPECT_EQ(result.error.value_or(""), expected);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].Message, expected + "\n");
  try {
    backend()->Parse(journal);
    ADD_FAILURE() << "no fatal error";
  } catch (const movra::Error& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

TEST_P(Backends, ProgramsPastTheConfiguredMemoryLimitAreStopped) {
  // A program of the backend's name that takes ever more memory.
  testing::TempDir bin;
  // The string doubles on each round, so it would pass 100 MB by the 27th doubling (2^27 bytes are
  // 128 MB). exec replaces the shell, so awk runs as the very process that the backend started.
  std::string program = bin.Write(GetParam().program,
                                  "#!/bin/sh\nexec awk 'BEGIN { s = \"x\"; while (1) s = s s }'\n");
  ::chmod(program.c_str(), 0755);
  testing::ScopedPath path(bin.path() + ":/usr/bin:/bin");
  std::string journal = dir.Write("main.ledger", kPurchase);
  // Cli makes the backend here because the limit comes from the configuration; the factories of
  // the suite take none.
  auto cli = Cli(config::Config::FromString("program_memory_limit_mb: 100\nledger_cli: " +
                                            GetParam().program));
  std::string expected = GetParam().program + " stopped at its memory limit of 100 MB";

  auto result = cli->ValidateFile(journal);
  // Compared by prefix, since more text may follow the sentence about the limit.
  EXPECT_TRUE(result.error.value_or("").starts_with(expected)) << result.error.value_or("");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_TRUE(result.errors[0].Message.starts_with(expected)) << result.errors[0].Message;
  try {
    cli->Parse(journal);
    ADD_FAILURE() << "no fatal error";
  } catch (const movra::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with(expected)) << e.what();
    EXPECT_NE(std::string(e.what()).find("out of memory"), std::string::npos) << e.what();
  }
}

TEST(Cli, TakesTheMemoryLimitFromTheConfiguration) {
  // Validation gets 8 GiB by default, and reading at least as much.
  MemoryLimits defaults = DefaultMemoryLimits();
  EXPECT_EQ(defaults.validate, uint64_t(8) << 30);
  EXPECT_GE(defaults.read, defaults.validate);
  struct Case {
    // The setting counts megabytes of 2^20 bytes: 512 becomes 512 << 20, and 65536 becomes 64 <<
    // 30, which no longer fits in 32 bits. Only positive whole numbers are accepted, so zero is
    // free to mark the refused values.
    std::string value;
    uint64_t bytes;  // 0: refused
  } cases[] = {{"512", uint64_t(512) << 20},
               {"65536", uint64_t(64) << 30},
               {"0", 0},
               {"-1", 0},
               {"lots", 0},
               {"1.5", 0}};
  for (const auto& c : cases) {
    std::string yaml = "program_memory_limit_mb: " + c.value;
    if (c.bytes == 0) {
      EXPECT_THROW(config::Config::FromString(yaml), config::InvalidConfig) << c.value;
      continue;
    }
    EXPECT_EQ(config::Config::FromString(yaml).ProgramMemoryLimit(7), c.bytes) << c.value;
  }
  // The argument is the fallback for a configuration without the setting. 7 is no multiple of a
  // megabyte, so it cannot be mistaken for a configured limit.
  EXPECT_EQ(config::Config::FromString("").ProgramMemoryLimit(7), 7u);
}

// Parse and ValidateFile hold no shared state: many threads may use one
// backend value at once.
TEST_P(Backends, ConcurrentCalls) {
  std::string good = dir.Write("main.ledger", kPurchase);
  // 10 - 5 leaves 5 INR over, so both programs reject this transaction.
  std::string bad = dir.Write("bad.ledger", "2023/04/01 x\n    A    10 INR\n    B    -5 INR\n");
  // One object for all threads; calling backend() inside them would give each its own and test
  // nothing shared.
  auto shared = backend();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop changes it while the threads run. Even threads parse
    // and odd ones validate, so both calls overlap.
    threads.emplace_back([&, i] {
      if (i % 2 == 0) {
        auto parsed = shared->Parse(good);
        if (parsed.error || parsed.postings.size() != 4) ++failures;
      } else {
        auto result = shared->ValidateFile(bad);
        if (!result.error || result.errors.size() != 1) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

// Runs each TEST_P above once per program, so both have to be installed.
INSTANTIATE_TEST_SUITE_P(
    RealPrograms, Backends,
    ::testing::Values(Backend{"ledger", [] { return std::make_unique<LedgerCLI>(); }},
                      Backend{"hledger", [] { return std::make_unique<HLedgerCLI>(); }}),
    backendName);

// A journal with several commodities, unit and total prices, a transaction
// of three postings and an automated posting reads the same through both
// programs, notes included (hledger marks what an automated rule changed
// or made in its comments; ledger does not). ledger puts generated postings last and hledger beside
// the posting that matched, so postings are compared per transaction, sorted.
TEST(BackendsAgree, OnARichJournal) {
  std::string journal = testing::Fixture("rich.ledger");
  auto fromLedger = LedgerCLI().Parse(journal);
  auto fromHLedger = HLedgerCLI().Parse(journal);
  ASSERT_FALSE(fromLedger.error) << *fromLedger.error;
  ASSERT_FALSE(fromHLedger.error) << *fromHLedger.error;

  using Key =
      std::tuple<int64_t, std::string, std::string, std::string, double, double, std::string>;
  // Turns postings into tuples that can be compared across programs. The transaction number comes
  // first, so sorting evens out the order within a transaction without mixing transactions.
  auto keys = [](const std::vector<Posting>& postings) {
    // Transaction IDs differ between the programs; their order of first
    // appearance numbers the transactions for the comparison.
    std::vector<std::string> ids;
    std::vector<Key> out;
    for (const auto& p : postings) {
      // A number is added when the ID differs from the one before: x, x, y become 1, 1, 2. This
      // relies on the postings of a transaction arriving together, as an ID that came back later
      // would get a new number.
      if (ids.empty() || ids.back() != p.TransactionID) ids.push_back(p.TransactionID);
      out.emplace_back(int64_t(ids.size()), timetext::FormatStored(p.Date), p.Account, p.Commodity,
                       p.Quantity, p.Amount, p.Note);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto a = keys(fromLedger.postings), b = keys(fromHLedger.postings);
  // Pins the count, so two lists that lack the same postings cannot pass as equal.
  EXPECT_EQ(a.size(), 17u);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const Key& k) {
    return std::get<2>(k) == "Expenses:Tips";
  })) << "the automated posting is included";
}

// A posting's note is its transaction's comment lines, then its own, the
// same through both programs: comments after the header or a posting, on
// lines of their own, indented, with tags and quotes.
TEST(BackendsAgree, OnTheNotesOfPostings) {
  std::string journal = testing::Fixture("notes.ledger");
  using Note = std::pair<std::string, std::string>;
  // In journal order and compared unsorted. The two parts are joined by a newline, as in "receipt
  // 114" before "city: Pune", and equal parts are both kept, as in "same\nsame".
  const std::vector<Note> expected = {
      {"Expenses:Food", ""},
      {"Assets:Checking", ""},
      {"Expenses:Food", "paid in cash\nthe second line of it"},
      {"Assets:Checking", "paid in cash\nthe second line of it"},
      {"Expenses:Rent", "April, \"flat 4B\""},
      {"Assets:Checking", "on its own line\nindented further"},
      {"Expenses:Travel", "receipt 114\ncity: Pune\nand a second line"},
      {"Assets:Checking", "receipt 114"},
      {"Expenses:Travel", ":trip:work:\n:taxi:"},
      {"Assets:Checking", ":trip:work:\nproject: alpha"},
      {"Expenses:Food", "same\nsame"},
      {"Assets:Checking", "same"},
  };
  // shared_ptr because a vector copies the elements of its initializer list, which unique_ptr does
  // not allow.
  for (const auto& backend : std::vector<std::shared_ptr<Ledger>>{std::make_shared<LedgerCLI>(),
                                                                  std::make_shared<HLedgerCLI>()}) {
    auto parsed = backend->Parse(journal);
    ASSERT_FALSE(parsed.error) << *parsed.error;
    std::vector<Note> notes;
    for (const auto& p : parsed.postings) notes.emplace_back(p.Account, p.Note);
    EXPECT_EQ(notes, expected) << (dynamic_cast<LedgerCLI*>(backend.get()) ? "ledger" : "hledger");
  }
}

TEST(LedgerCLI, ValidationReadsNoInitFileAndNoOptionVariable) {
  // ~/.ledgerrc is read as a journal, so its python directive runs code, and
  // LEDGER_PRICE_DB names a file whose lines ledger's errors quote.
  testing::TempDir home, dir;
  std::string marker = home.path() + "/ran";
  // If the init file is read, its python code creates the marker file, which makes the run visible
  // from outside.
  home.Write(".ledgerrc", "python\n    open(\"" + marker + "\", \"w\").write(\"x\")\n");
  std::string secret = home.Write("secret", "root:x:0:0:SECRET:/root:/bin/bash\n");
  testing::ScopedEnv h("HOME", home.path()), db("LEDGER_PRICE_DB", secret);
  std::string good = dir.Write("good.ledger", kPurchase);
  std::string bad = dir.Write("bad.ledger", "2023/04/01 x\n    A    10 INR\n    B    -5 INR\n");

  // The probe is live: a plain run executes the init file and reads the file.
  process::Result plain = process::Run("ledger", {"-f", good, "balance"});
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_NE(plain.err.find("SECRET"), std::string::npos) << plain.err;
  // Removed so that finding it later can only mean that ValidateFile ran the init file.
  std::filesystem::remove(marker);

  EXPECT_FALSE(LedgerCLI().ValidateFile(good).error);
  // An unbalanced journal, because the quoted lines would appear in error messages, which a valid
  // file does not give.
  auto result = LedgerCLI().ValidateFile(bad);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].Message.find("SECRET"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The last part of a path decides, so /usr/local/bin/hledger selects the hledger backend, and
// ledger is the choice when nothing is configured.
TEST(Cli, FollowsTheConfigurationOnEveryCall) {
  struct Case {
    std::string yaml;
    bool hledger;
  } cases[] = {
      {"ledger_cli: hledger", true},
      {"ledger_cli: ledger", false},
      {"{}", false},
      {"ledger_cli: /usr/local/bin/hledger", true},
      {"ledger_cli: ''", false},
  };
  for (const auto& c : cases) {
    auto backend = Cli(config::Config::FromString(c.yaml));
    // Both casts are checked, so a null pointer or some third type fails instead of passing for
    // the other backend.
    EXPECT_EQ(dynamic_cast<HLedgerCLI*>(backend.get()) != nullptr, c.hledger) << c.yaml;
    EXPECT_EQ(dynamic_cast<LedgerCLI*>(backend.get()) != nullptr, !c.hledger) << c.yaml;
  }
}

TEST(LedgerFileError, JSONForm) {
  std::vector<LedgerFileError> errors = {{7, 9, "", "line one\nError: bad \"x\"\n"}};
  std::string out;
  ASSERT_TRUE(json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, errors); }));
  // In the raw string \n and \" are two characters each, so this checks that the newlines and
  // quotes of the message are escaped.
  EXPECT_EQ(out,
            R"([{"line_from":7,"line_to":9,"error":"","message":"line one\nError: bad \"x\"\n"}])");
}

}  // namespace
}  // namespace movra::ledger
