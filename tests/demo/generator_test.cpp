/*
 * Holds the demo generator to its contract: the exact configuration text, the rounding, tax and
 * random helpers, and the journal as a whole. The journal tests feed JournalText a synthetic price
 * table, a seeded Random and the fixed date kNow, so a run can be repeated. Most then read the
 * text back through parse() into Txn records and check accounts, dates and amounts on those, not
 * on the generator's state. The last test hands a journal to ledger and hledger, so both must be
 * on the PATH.
 */
#include "demo/generator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::demo {
namespace {

// Compared byte for byte. The raw string starts with a line break, so the generated text must
// begin with an empty line too.
constexpr const char* kExpectedConfig = R"(
journal_path: '/home/asha/demo/personal.ledger'
db_path: '/home/asha/demo/movra.db'
ledger_cli: ledger
default_currency: INR
retirement:
  savings:
    - Assets:Debt:*
    - Assets:Equity:*
  expenses:
    - Expenses:Rent
    - Expenses:Utilities
    - Expenses:Shopping
    - Expenses:Restaurants
    - Expenses:Food
    - Expenses:Interest:*
allocation_targets:
  - name: Debt
    target: 40
    accounts:
      - Assets:Debt:*
  - name: Equity
    target: 60
    accounts:
      - Assets:Equity:*
schedule_al:
  - code: bank
    accounts:
      - Assets:Checking
  - code: share
    accounts:
      - Assets:Equity:*
      - Assets:Debt:*
commodities:
  - name: NIFTY
    type: mutualfund
    code: 120716
    harvest: 365
    tax_category: equity
  - name: PPFAS
    type: mutualfund
    code: 122639
    harvest: 365
    tax_category: equity
  - name: ABCBF
    type: mutualfund
    code: 119533
    harvest: 1095
    tax_category: debt
  - name: NPS_HDFC_E
    type: nps
    code: SM008001
  - name: NPS_HDFC_C
    type: nps
    code: SM008002
  - name: NPS_HDFC_G
    type: nps
    code: SM008003
)";

// Monthly prices from 2013 on, rising slowly, for the six demo commodities.
PriceTable fixedPrices() {
  PriceTable table;
  const std::vector<std::pair<std::string, double>> bases = {
      {"NIFTY", 60.5},      {"PPFAS", 11.25},      {"ABCBF", 180.125},
      {"NPS_HDFC_E", 15.5}, {"NPS_HDFC_C", 13.75}, {"NPS_HDFC_G", 12.3}};
  for (const auto& [name, base] : bases) {
    std::vector<Price> prices;
    // 168 months, January 2013 to December 2026, so the table reaches past kNow and no lookup runs
    // out of prices at the late end.
    for (int m = 0; m < 12 * 14; ++m) {
      Price p;
      // The month runs past 12 and relies on Time::Date carrying it into the year: m = 12 asks for
      // month 13 of 2013, which is January 2014.
      p.Date = Time::Date(2013, 1 + m, 1);
      p.CommodityName = name;
      // Linear, not compound: NIFTY starts at 60.5 and stands at 60.5 * 1.12 = 67.76 after twelve
      // months.
      p.Value = base * (1 + 0.01 * m);
      prices.push_back(p);
    }
    AddPrices(table, name, prices);
  }
  return table;
}

// The number of salaries expected below follows from this date, so the two must change together.
const Time kNow = Time::Date(2025, 6, 15);

// Each call starts a new Random from the seed, so equal seeds must give equal text whatever ran
// before.
std::string generate(uint64_t seed) {
  Random random(seed);
  return JournalText(fixedPrices(), random, kNow);
}

struct Posting {
  std::string account;
  std::string amount;  // empty for the balancing posting
};

// An empty date marks a transaction whose header line has not been read yet; parse() depends on
// that.
struct Txn {
  std::string date;
  std::string payee;
  std::vector<Posting> postings;
};

// Reads back the two layouts, checking the blanks between account and amount.
std::vector<Txn> parse(const std::string& text) {
  // Exactly 32 blanks before the amount here and 22 in the commodity layout. The account and the
  // amount both border on a non-blank, so a line with one blank too many or too few matches
  // neither.
  static const std::regex plain(R"(^    (\S+) {32}(\S.* INR)$)");
  static const std::regex commodity(R"(^    (\S+) {22}(-?[0-9.]+ \w+ @ {4}[0-9.]+ INR)$)");
  static const std::regex bare(R"(^    (\S+)$)");
  std::vector<Txn> txns;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // An empty line opens a transaction, it does not close one. The journal therefore has to begin
    // with one, and two in a row would leave a record without postings, which the posting count in
    // LayoutAndStructure catches.
    if (line.empty()) {
      txns.emplace_back();
      continue;
    }
    // The failure is recorded without stopping, and a record is added so that back() below stays
    // valid.
    if (txns.empty()) ADD_FAILURE() << "text before the first empty line: " << line;
    if (txns.empty()) txns.emplace_back();
    Txn& t = txns.back();
    std::smatch m;
    if (t.date.empty()) {
      // The date takes ten characters, as in 2014/01/01, and a blank follows, so the payee starts
      // at index 11.
      t.date = line.substr(0, 10);
      t.payee = line.size() > 11 ? line.substr(11) : "";
    } else if (std::regex_match(line, m, plain) || std::regex_match(line, m, commodity)) {
      t.postings.push_back({m[1], m[2]});
    } else if (std::regex_match(line, m, bare)) {
      t.postings.push_back({m[1], ""});
    } else {
      ADD_FAILURE() << "unexpected line: '" << line << "'";
    }
  }
  return txns;
}

// std::stod stops at the first character that is not part of the number: "-2 NIFTY @ ..." gives
// -2. It throws on an empty amount, so it is called for first postings, not balancing ones.
double number(const std::string& amount) { return std::stod(amount); }

// Gives the exit status, or -1 if the pipe could not be opened or the command ended by a signal.
// Standard error is merged into the output, which is appended to, not replaced.
int run(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  // Read to the end even when nobody wants the output; otherwise the command could block on a full
  // pipe or die writing to a closed one.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output) output->append(buffer, n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoConfig, TemplateIsExactAndReadsBack) {
  EXPECT_EQ(ConfigText("/home/asha/demo"), kExpectedConfig);

  // An apostrophe would end a single-quoted YAML string early, so the folder name must be escaped
  // on writing to come back whole.
  auto config = config::Config::FromString(ConfigText("/home/asha/o'brien"));
  EXPECT_EQ(config.JournalPath(), "/home/asha/o'brien/personal.ledger");
  EXPECT_EQ(config.DBPath(), "/home/asha/o'brien/movra.db");
  EXPECT_EQ(config.LedgerCli(), config::Backend::Ledger);
  EXPECT_TRUE(config.Warnings().empty());
  EXPECT_EQ(config.DefaultCurrency(), "INR");
  const auto& commodities = config.Commodities();
  ASSERT_EQ(commodities.size(), 6u);
  EXPECT_EQ(commodities[0].Code, "120716");
  EXPECT_EQ(commodities[2].Harvest, 1095);
  EXPECT_EQ(commodities[2].Tax, config::TaxCategory::Debt);
  // NPS_HDFC_E has no harvest line in the template, and a missing value reads as 0.
  EXPECT_EQ(commodities[3].Harvest, 0);
  ASSERT_GE(config.ScheduleAL().size(), 2u);
  EXPECT_EQ(config.ScheduleAL()[1].Accounts,
            (std::vector<std::string>{"Assets:Equity:*", "Assets:Debt:*"}));
}

TEST(DemoNumbers, FormatFloat) {
  // At most four decimals, rounded, with trailing zeros and a bare point dropped: 2.00004 becomes
  // "2". Large whole numbers must not turn to exponents.
  const std::vector<std::pair<double, std::string>> cases = {{12.5, "12.5"},
                                                             {12, "12"},
                                                             {0, "0"},
                                                             {-12.25, "-12.25"},
                                                             {1.23456, "1.2346"},
                                                             {2.00004, "2"},
                                                             {100, "100"},
                                                             {4000000, "4000000"},
                                                             {0.1, "0.1"},
                                                             {-0.5, "-0.5"},
                                                             {1234.56789, "1234.5679"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(FormatFloat(x), text) << x;
}

TEST(DemoNumbers, RoundingAndTaxRates) {
  // Rounds down, to hundreds below 20000 and to thousands from there on: 19999 gives 19900,
  // 26666.67 gives 26000.
  const std::vector<std::pair<double, double>> rounding = {
      {0, 0},         {99, 0},        {199.9, 100},      {430, 400},
      {19999, 19900}, {20000, 20000}, {26666.67, 26000}, {1129999, 1129000}};
  for (const auto& [x, want] : rounding) EXPECT_EQ(RoundToK(x), want) << x;

  // Each pair of neighbours straddles a bracket limit; the limit itself already belongs to the
  // higher rate.
  const std::vector<std::pair<double, double>> rates = {
      {0, 0},          {499999, 0},     {500000, 0.10},  {749999, 0.10},
      {750000, 0.15},  {999999, 0.15},  {1000000, 0.20}, {1249999, 0.20},
      {1250000, 0.25}, {1499999, 0.25}, {1500000, 0.30}, {9000000, 0.30}};
  for (const auto& [salary, rate] : rates) EXPECT_EQ(TaxRate(salary), rate) << salary;
}

TEST(DemoNumbers, RandomRanges) {
  Random random(7);
  EXPECT_EQ(RandRange(random, 100, 100), 100);
  EXPECT_EQ(PercentRange(random, 100, 100), 1.0);
  std::set<int64_t> seen;
  // The upper bound is exclusive, so 10 to 14 are the five possible values, and 2000 draws are
  // ample to meet them all.
  for (int i = 0; i < 2000; ++i) {
    int64_t x = RandRange(random, 10, 15);
    ASSERT_GE(x, 10);
    ASSERT_LT(x, 15);
    seen.insert(x);
  }
  EXPECT_EQ(seen.size(), 5u);
  for (int i = 0; i < 200; ++i) {
    // The percentage is a whole number from 10 to 14, hence 1140000 and not 1150000 as the
    // ceiling.
    double raised = IncrementByPercentRange(random, 10, 15, 1000000);
    ASSERT_GE(raised, 1100000);
    ASSERT_LE(raised, 1140000);
    ASSERT_EQ(std::fmod(raised, 1000), 0);
  }
}

TEST(DemoJournal, PriceLookupTakesLatestNotAfterDate) {
  PriceTable table;
  auto price = [](int y, int m, int d, double v) {
    Price p;
    p.Date = Time::Date(y, m, d);
    p.Value = v;
    return p;
  };
  // Two prices share 1 February; the one added later, 21, has to win.
  AddPrices(table, "X", {price(2020, 1, 1, 10), price(2020, 2, 1, 20), price(2020, 2, 1, 21)});
  EXPECT_EQ(PriceAt(table, "X", Time::Date(2020, 1, 31)).Value, 10);
  EXPECT_EQ(PriceAt(table, "X", Time::Date(2020, 2, 1)).Value, 21);
  EXPECT_EQ(PriceAt(table, "X", Time::Date(2030, 1, 1)).Value, 21);
  EXPECT_THROW(PriceAt(table, "X", Time::Date(2019, 12, 31)), movra::Error);
  EXPECT_THROW(PriceAt(table, "Y", Time::Date(2020, 1, 1)), movra::Error);
}

TEST(DemoJournal, SaleNeverExceedsHeldUnits) {
  PriceTable prices = fixedPrices();
  Random random(1);
  GeneratorState state;
  state.Prices = &prices;
  state.Rand = &random;
  Time date = Time::Date(2020, 3, 16);
  double price = PriceAt(prices, "NIFTY", date).Value;

  // The price is 60.5 * 1.86 = 112.53, so 75000 would take about 666 units. Only 2 are held, which
  // caps the sale at 2 units and 225.06 of proceeds.
  auto [units, proceeds] =
      EmitCommoditySell(state, date, "NIFTY", "Assets:Checking", 75000, 2, "Assets:Equity:NIFTY");
  EXPECT_EQ(units, -2);
  EXPECT_DOUBLE_EQ(proceeds, 2 * price);
  EXPECT_EQ(state.Ledger, "\n2020/03/16 Investment\n    Assets:Equity:NIFTY" +
                              std::string(22, ' ') + "-2 NIFTY @    " + FormatFloat(price) +
                              " INR\n    Assets:Checking\n");

  // With plenty held, the amount decides: 1000 / 112.53 is about 8.89 units, returned as a
  // negative number.
  std::tie(units, proceeds) =
      EmitCommoditySell(state, date, "NIFTY", "Assets:Checking", 1000, 1e9, "Assets:Equity:NIFTY");
  EXPECT_DOUBLE_EQ(units, -1000 / price);
  EXPECT_DOUBLE_EQ(proceeds, 1000);
}

TEST(DemoJournal, LayoutAndStructure) {
  std::string text = generate(42);
  EXPECT_EQ(text.rfind("\n2014/01/01 Home purchase\n    Assets:House" + std::string(32, ' ') +
                           "1 APT @ 4000000 INR\n    Liabilities:Homeloan\n",
                       0),
            0u);
  ASSERT_EQ(text.back(), '\n');

  std::vector<Txn> txns = parse(text);
  ASSERT_GT(txns.size(), 100u);
  // Keyed by date, so a salary paid twice on one day would not make up for a missing month.
  std::set<std::string> salaryMonths;
  double nifty = 0;
  int sales = 0, investments = 0, chit = 0;
  for (const Txn& t : txns) {
    ASSERT_EQ(t.postings.size(), 2u) << t.date << " " << t.payee;
    EXPECT_FALSE(t.postings[0].amount.empty());
    EXPECT_TRUE(t.postings[1].amount.empty());
    int year = std::stoi(t.date.substr(0, 4));
    const std::string& to = t.postings[0].account;
    const std::string& from = t.postings[1].account;

    if (t.payee.rfind("Salary", 0) == 0 ||
        (t.payee == "Investment" && from.rfind("Income:Salary:", 0) == 0)) {
      EXPECT_EQ(from, year <= 2017 ? "Income:Salary:Acme" : "Income:Salary:Globex") << t.date;
      if (t.payee == "Salary") salaryMonths.insert(t.date);
    }
    bool expense =
        from == "Assets:Checking" && t.payee != "Investment" && t.payee.rfind("Chit", 0) != 0;
    if (expense) {
      double amount = number(t.postings[0].amount);
      // The same steps as RoundToK: whole hundreds below 20000, whole thousands above.
      EXPECT_EQ(std::fmod(amount, amount < 20000 ? 100 : 1000), 0) << t.payee << " " << t.date;
      EXPECT_GE(std::stoi(t.date.substr(8, 2)), 2) << t.payee;
    }
    if (to == "Assets:Equity:NIFTY") {
      double units = number(t.postings[0].amount);
      nifty += units;
      if (units < 0) {
        ++sales;
        EXPECT_EQ(t.date.substr(4), "/03/16");
      } else {
        ++investments;
      }
      // The running sum must not go negative at any point. The slack absorbs the inexact sum of
      // decimals read back from text.
      EXPECT_GE(nifty, -0.001) << t.date;
    }
    if (t.payee.rfind("Chit", 0) == 0) ++chit;
  }
  // January 2014 to June 2025, one salary each month.
  EXPECT_EQ(salaryMonths.size(), 12u * 11 + 6);
  EXPECT_TRUE(salaryMonths.count("2025/06/01"));
  EXPECT_GT(investments, 0);
  EXPECT_GT(sales, 0);
  EXPECT_EQ(chit, 12);
  // The journal is not in date order as a whole: its last entry is from 2016 although salaries run
  // to 2025.
  EXPECT_EQ(txns.back().payee, "Chit installment");
  EXPECT_EQ(txns.back().date, "2016/10/01");
}

TEST(DemoJournal, SeedsChangeFiguresNotStructure) {
  // Whether a month invests depends on the money left, so only the other
  // transactions line up one to one.
  auto fixedPart = [](const std::string& text) {
    std::vector<Txn> kept;
    // The temporary vector lives until the loop ends, so its records can be moved out.
    for (Txn& t : parse(text))
      if (!(t.payee == "Investment" && t.postings[1].account == "Assets:Checking"))
        kept.push_back(std::move(t));
    return kept;
  };
  std::vector<Txn> a = fixedPart(generate(1));
  std::vector<Txn> b = fixedPart(generate(2));
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].date, b[i].date);
    ASSERT_EQ(a[i].payee, b[i].payee);
    ASSERT_EQ(a[i].postings[0].account, b[i].postings[0].account);
    ASSERT_EQ(a[i].postings[1].account, b[i].postings[1].account);
    if (a[i].postings[0].amount != b[i].postings[0].amount) ++differing;
  }
  EXPECT_GT(differing, a.size() / 4);
  EXPECT_EQ(generate(3), generate(3));
  // Without a seed, two generators must not produce the same journal.
  Random unseeded1, unseeded2;
  EXPECT_NE(JournalText(fixedPrices(), unseeded1, kNow),
            JournalText(fixedPrices(), unseeded2, kNow));
}

TEST(DemoJournal, AccountingProgramsAcceptIt) {
  testing::TempDir dir;
  std::string path = dir.write("personal.ledger", generate(99));
  std::string output;
  EXPECT_EQ(run("ledger -f '" + path + "' balance --flat", &output), 0) << output;
  EXPECT_NE(output.find("Assets:Equity:NIFTY"), std::string::npos) << output;
  output.clear();
  // The output was cleared first because run() appends.
  EXPECT_EQ(run("hledger -f '" + path + "' balance", &output), 0) << output;
}

}  // namespace
}  // namespace movra::demo
