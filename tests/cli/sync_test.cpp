// `movra update -j` against the real journal programs: the postings table
// must hold exactly what `ledger csv` reports for the same journal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/process.h"
#include "db/db.h"
#include "model/posting/posting.h"

namespace movra::testing {
namespace {

using ::testing::HasSubstr;

// Seven quoted fields, in the order ledgerCsvRows() reads them. The market value is multiplied by
// 100000 and cut to an integer, which keeps five decimals whatever precision the commodity is
// displayed with; the reader divides it again. An amount of 10.5 is printed as 1050000 and read
// back as 10.5.
constexpr const char* kCsvFormat =
    "%(quoted(date)),%(quoted(payee)),%(quoted(display_account)),"
    "%(quoted(commodity(scrub(display_amount)))),%(quoted(quantity(scrub(display_amount)))),"
    "%(quoted(to_int(scrub(market(amount,date) * 100000)))),%(quoted(xact.id))\n";

// The common form of a posting. ledgerCsvRows() and storedRows() both fill it, so that a test can
// compare them field by field.
struct Row {
  std::string transactionID;
  std::string date;  // as stored: 2023-04-01 00:00:00+00:00
  std::string payee;
  std::string account;
  std::string commodity;
  double quantity = 0;
  double amount = 0;
};

// Quoted CSV fields as ledger writes them: a quote inside a field is \".
std::vector<std::vector<std::string>> parseLedgerCsv(const std::string& text) {
  // One pass with a single state, inside or outside quotes. A record is complete only at a newline
  // outside quotes, so a last line without one is not returned.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Only a backslash right before a quote is an escape; any other backslash is kept as text.
      // The field "a\"b" gives a"b, and the extra step of `i` keeps that quote from closing the
      // field.
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        // Commas and newlines inside quotes land here and stay part of the field.
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\n') {
      fields.push_back(field);
      field.clear();
      records.push_back(fields);
      fields.clear();
    } else {
      field += c;
    }
  }
  return records;
}

std::vector<Row> ledgerCsvRows(const std::string& journal) {
  // ledger runs in an empty directory of its own, so a relative journal path would not be found
  // from there.
  TempDir cwd;
  ProcessResult r =
      RunProcess({"ledger", "-f", journal, "csv", "--csv-format", kCsvFormat}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Row> rows;
  for (const auto& f : parseLedgerCsv(r.out)) {
    EXPECT_EQ(f.size(), 7u);
    // EXPECT_EQ reports the wrong size but goes on, so the record is skipped before f[6] is read.
    if (f.size() != 7) continue;
    std::string day = f[0];
    // ledger prints 2023/04/01 where the table holds 2023-04-01 00:00:00+00:00, so the day is
    // rewritten and the midnight suffix added below.
    for (char& c : day)
      if (c == '/') c = '-';
    // The transaction id is the last CSV field but the first member of Row.
    rows.push_back(Row{f[6], day + " 00:00:00+00:00", f[1], f[2], f[3],
                       std::strtod(f[4].c_str(), nullptr),
                       std::strtod(f[5].c_str(), nullptr) / 100000});
  }
  return rows;
}

std::vector<Row> storedRows(const std::string& dbPath) {
  db::DB db = db::Database::Open(dbPath);
  std::vector<Row> rows;
  // The ids must run 1, 2, 3 without a gap, in the order of the journal. That also holds after a
  // repeated sync into the same database: the rows are replaced and the numbering starts again at
  // 1.
  int64_t expectedID = 1;
  db->With([&](db::Conn& c) {
    c.Query(std::string("SELECT ") + model::posting::kColumns + " FROM postings ORDER BY id", {},
            [&](const db::Row& r) {
              EXPECT_EQ(r.Int(0), expectedID++);
              rows.push_back(Row{r.Text(1), r.Text(2), r.Text(3), r.Text(4), r.Text(5), r.Double(6),
                                 r.Double(7)});
            });
  });
  return rows;
}

// Postings share a transaction id exactly when they share a transaction.
std::vector<size_t> transactionPartition(const std::vector<Row>& rows) {
  // Maps each transaction id to the index of the first row that has it. emplace leaves an existing
  // entry alone and returns it, so the ids a, a, b, a give 0, 0, 2, 0. Two programs that name
  // transactions differently still yield equal lists when they group the postings alike.
  std::map<std::string, size_t> first;
  std::vector<size_t> out;
  for (size_t i = 0; i < rows.size(); ++i)
    out.push_back(first.emplace(rows[i].transactionID, i).first->second);
  return out;
}

struct SyncCase {
  std::string name;
  std::string journal;
  std::string backend;  // value of ledger_cli; empty leaves the key out
};

// gtest finds this overload by the type's namespace and uses it to show the parameter, which would
// otherwise be dumped as raw bytes.
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class JournalSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(JournalSync, PostingsMatchLedgerCsv) {
  const SyncCase& c = GetParam();
  TempDir dir;
  std::string yaml = "journal_path: " + c.journal + "\ndb_path: movra.db\n";
  // With the key left out, the run shows which program is the default: the transaction ids are
  // then compared with ledger's own.
  if (!c.backend.empty()) yaml += "ledger_cli: " + c.backend + "\n";
  dir.write("movra.yaml", yaml);

  ProcessResult r = RunMovra({"update", "-j"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Syncing transactions from journal"));

  std::vector<Row> want = ledgerCsvRows(c.journal);
  std::vector<Row> got = storedRows((dir.path() / "movra.db").string());
  // Two empty lists would compare equal, so the reference must hold postings for the test to mean
  // anything.
  ASSERT_FALSE(want.empty());
  // An assertion rather than an expectation, as the loop below indexes both lists with the same
  // `i`.
  ASSERT_EQ(got.size(), want.size());
  // hledger's amount is the posting's cost in full precision; ledger's market
  // value is cut to five decimals.
  const double tolerance = c.backend == "hledger" ? 1e-4 : 0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("posting " + std::to_string(i + 1) + ": " + want[i].payee + " " + want[i].account);
    EXPECT_EQ(got[i].date, want[i].date);
    EXPECT_EQ(got[i].payee, want[i].payee);
    EXPECT_EQ(got[i].account, want[i].account);
    EXPECT_EQ(got[i].commodity, want[i].commodity);
    // With a tolerance of 0 this demands equal values, so ledger's figures must match to the last
    // bit.
    EXPECT_NEAR(got[i].quantity, want[i].quantity, tolerance);
    EXPECT_NEAR(got[i].amount, want[i].amount, tolerance);
    // The ids of hledger are not those ledger prints. For that backend the grouping of postings is
    // compared instead, after the loop.
    if (c.backend != "hledger") {
      EXPECT_EQ(got[i].transactionID, want[i].transactionID);
    }
  }
  EXPECT_EQ(transactionPartition(got), transactionPartition(want));
}

const std::string kFixture = std::string(MOVRA_FIXTURES_DIR) + "/cli/sync.ledger";
const std::string kSample = std::string(MOVRA_SOURCE_DIR) + "/examples/sample/personal.ledger";

// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Backends, JournalSync,
                         ::testing::Values(SyncCase{"FixtureLedger", kFixture, ""},
                                           SyncCase{"FixtureHledger", kFixture, "hledger"},
                                           SyncCase{"SampleLedger", kSample, "ledger"},
                                           SyncCase{"SampleHledger", kSample, "hledger"}),
                         [](const auto& info) { return info.param.name; });

// No db_path is set here. SQLite gives each connection to an unnamed database a private one, where
// tables created over one connection are missing from the next; the exit status shows that the
// whole run worked on the same tables.
TEST(JournalSyncDatabase, EmptyDbPathIsOneDatabaseForTheProcess) {
  TempDir dir;
  dir.write("movra.yaml", "journal_path: " + kFixture + "\n");
  ProcessResult r = RunMovra({"update", "-j"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Syncing transactions from journal"));
}

// Only exactly "hledger" selects hledger. The journal uses an amount
// expression that ledger evaluates and hledger rejects, so the outcome shows
// which program ran.
TEST(JournalSyncBackend, OnlyExactlyHledgerSelectsHledger) {
  // The cases share this directory and its movra.db, so each later run starts on the database an
  // earlier one left.
  TempDir dir;
  dir.write("expr.ledger",
            "2023/04/01 Groceries\n"
            "    Expenses:Food    (100 INR * 2)\n"
            "    Assets:Checking\n");
  struct Case {
    std::string line;  // the ledger_cli line of the configuration
    bool ledger;
  };
  const Case cases[] = {
      {"", true},
      {"ledger_cli: ledger", true},
      {"ledger_cli: /usr/bin/ledger", true},
      {"ledger_cli: hledger", false},
      {"ledger_cli: /usr/bin/hledger", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    dir.write("movra.yaml", "journal_path: expr.ledger\ndb_path: movra.db\n" + c.line + "\n");
    ProcessResult r = RunMovra({"update", "-j"}, dir.path());
    if (c.ledger) {
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<Row> rows = storedRows((dir.path() / "movra.db").string());
      // The journal has one transaction of two postings. The first is the expression, 100 * 2 =
      // 200, and the second, without an amount, takes the balancing -200.
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0].account, "Expenses:Food");
      EXPECT_EQ(rows[0].amount, 200);
    } else {
      // The outcome is judged by the exit status and the log alone, since the tables may still
      // hold the rows of an earlier case.
      EXPECT_EQ(r.status, 1);
      EXPECT_THAT(r.err, HasSubstr("FATA"));
    }
  }
}

// The steps run in their fixed order, and only those the flags select. With
// no commodities configured only the index step needs a service; the closed
// port makes it fail, which ends the run after its opening line.
TEST(UpdateCommand, FlagsSelectTheStepsThatRun) {
  TempDir dir;
  dir.write("movra.yaml", "journal_path: " + kFixture + "\ndb_path: movra.db\n");
  const std::string journal = "Syncing transactions from journal";
  const std::string prices = "Fetching commodities price history";
  const std::string portfolios = "Fetching commodities portfolio";
  const std::string index = "Fetching taxation related info";
  // `steps` lists the opening lines that must appear, in their order; a line that is not listed
  // must be absent.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> steps;
    int status;
  };
  const Case cases[] = {
      {{"update", "-p"}, {portfolios}, 0},
      {{"update", "-j", "-c"}, {journal, prices}, 0},
      {{"update", "--commodity", "--portfolio"}, {prices, portfolios}, 0},
      {{"update"}, {journal, prices, portfolios, index}, 1},
  };
  for (const Case& c : cases) {
    // Labels the case by its first flag; the run without flags has only "update" in `args`.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "all");
    ProcessResult r = RunMovra(c.args, dir.path(), {{"MOVRA_LUMORA_URL", "http://127.0.0.1:9"}});
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> seen;
    // This walks the steps in a fixed order, so `seen` tells which of them ran but not when. The
    // order is checked by the loop after it.
    for (const std::string& step : {journal, prices, portfolios, index}) {
      size_t at = r.err.find(step);
      if (at != std::string::npos) seen.push_back(step);
    }
    EXPECT_EQ(seen, c.steps) << r.err;
    size_t last = 0;
    for (const std::string& step : c.steps) {
      size_t at = r.err.find(step);
      // Each opening line must stand no earlier in the output than the one before it. A missing
      // line gives npos, the largest size_t, and passes here, but the comparison above has already
      // reported it.
      EXPECT_GE(at, last) << step << " out of order in\n" << r.err;
      last = at;
    }
  }
}

}  // namespace
}  // namespace movra::testing
