/*
 * Turns a price table and a random source into the text of a demo configuration and a plain-text
 * double-entry journal. JournalText steps through the months and, for each one, runs salary,
 * expenses and investment in that order on one GeneratorState. The steps share its running
 * balances: salary fills the checking balance, expenses drain it and investment spends what is
 * left. The Emit functions append to the state's Ledger through one small template filler, and
 * commodity entries look up their price first, so a missing price ends the run with an exception.
 */
#include "demo/generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "log/log.h"
#include "utils/error.h"

namespace movra::demo {
namespace {

// ConfigText fills the two %s in order, journal path then database path. The commodity names must
// stay those that EmitSalary and EmitInvestment write.
constexpr const char* kConfigTemplate = R"(
journal_path: '%s'
db_path: '%s'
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

// Inside a single-quoted YAML scalar a quote is written twice; without this a
// directory name with a quote would yield a configuration that does not parse.
std::string singleQuoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    // The quote itself was added just above, so this is the second one: it's becomes it''s.
    if (c == '\'') out += '\'';
  }
  return out;
}

// Replaces %s from left to right. Inserted values are not scanned again, so a %s inside a path or
// payee stays as it is; a %s beyond the last value is copied literally.
std::string fillPlaceholders(const char* pattern, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's' && next < values.size()) {
      out += values[next++];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

Random::Random() {
  std::random_device device;
  // Two 32-bit draws form the high and low halves; the clock still varies the seed where
  // random_device is deterministic.
  uint64_t seed = (uint64_t(device()) << 32) ^ device() ^
                  uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  engine.seed(seed);
}

int64_t RandRange(Random& random, int64_t min, int64_t max) {
  // The distribution includes both of its ends, hence max - 1, and needs min <= max - 1.
  // EmitExpense relies on the equal case: (100, 100) gives exactly 100.
  if (max <= min) return min;
  return std::uniform_int_distribution<int64_t>(min, max - 1)(random.engine);
}

// A fraction in whole percent steps with max excluded: 10 and 15 give 0.10 to 0.14.
double PercentRange(Random& random, int64_t min, int64_t max) {
  return double(RandRange(random, min, max)) * 0.01;
}

double RoundToK(double x) {
  if (x < 20000) return std::trunc(x / 100) * 100;
  return std::trunc(x / 1000) * 1000;
}

// The raised value is truncated, not just the raise: 12,300 plus 7% is 13,161 and becomes 13,100.
double IncrementByPercentRange(Random& random, int64_t min, int64_t max, double x) {
  return RoundToK(x + PercentRange(random, min, max) * x);
}

// The rate applies to the whole salary, not to the part above a limit. A salary equal to a limit
// falls in the higher bracket: the starting 1,000,000 gives 0.20.
double TaxRate(double yearlySalary) {
  if (yearlySalary < 500000) return 0;
  if (yearlySalary < 750000) return 0.10;
  if (yearlySalary < 1000000) return 0.15;
  if (yearlySalary < 1250000) return 0.20;
  if (yearlySalary < 1500000) return 0.25;
  return 0.30;
}

std::string FormatFloat(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", x);
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point stops the loop above, so 100.0000 becomes 100 and not 1.
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string FormatDate(const Time& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", date.Year(), date.Month(), date.Day());
  return buffer;
}

std::string ConfigText(const std::string& dir) {
  namespace fs = std::filesystem;
  return fillPlaceholders(kConfigTemplate,
                          {singleQuoted((fs::path(dir) / "personal.ledger").string()),
                           singleQuoted((fs::path(dir) / "movra.db").string())});
}

void EmitTransaction(std::string& ledger, const Time& date, const std::string& payee,
                     const std::string& from, const std::string& to, const std::string& amount) {
  // Only the `to` line has an amount; ledger balances the `from` line with its negative. INR
  // follows whatever the amount text holds, so "1 APT @ 4000000" is priced in INR.
  ledger += fillPlaceholders("\n%s %s\n    %s                                %s INR\n    %s\n",
                             {FormatDate(date), payee, to, amount, from});
}

void EmitTransaction(std::string& ledger, const Time& date, const std::string& payee,
                     const std::string& from, const std::string& to, double amount) {
  EmitTransaction(ledger, date, payee, from, to, FormatFloat(amount));
}

Price PriceAt(const PriceTable& prices, const std::string& commodity, const Time& date) {
  auto tree = prices.find(commodity);
  if (tree != prices.end()) {
    Price pivot;
    // Only the date matters for the search: a day without a price of its own takes the nearest
    // earlier one.
    pivot.Date = date;
    if (const Price* found = tree->second.DescendFirstLessOrEqual(pivot)) return *found;
  }
  throw movra::Error(ErrorCode::ExternalService,
                     "No price of " + log::Bold(commodity) + " on or before " + FormatDate(date));
}

// Writes the entry only; keeping Balance and NiftyBalance in step is up to the caller. A negative
// amount gives negative units, which is how EmitCommoditySell uses it. The text has four decimals,
// the returned units are unrounded.
double EmitCommodityBuy(GeneratorState& state, const Time& date, const std::string& commodity,
                        const std::string& from, double amount, const std::string& to) {
  Price price = PriceAt(*state.Prices, commodity, date);
  double units = amount / price.Value;
  state.Ledger += fillPlaceholders(
      "\n%s Investment\n    %s                      %s %s @    %s INR\n    %s\n",
      {FormatDate(date), to, FormatFloat(units), commodity, FormatFloat(price.Value), from});
  return units;
}

// The accounts keep their places from a buy: `from` receives the proceeds and `to` holds the
// units. With 600 units at 100, a request for 75,000 would need 750, so 600 are sold and (-600,
// 60000) is returned.
std::pair<double, double> EmitCommoditySell(GeneratorState& state, const Time& date,
                                            const std::string& commodity, const std::string& from,
                                            double amount, double availableUnits,
                                            const std::string& to) {
  Price price = PriceAt(*state.Prices, commodity, date);
  double units = std::min(availableUnits, amount / price.Value);
  EmitCommodityBuy(state, date, commodity, from, -units * price.Value, to);
  return {-units, units * price.Value};
}

void EmitSalary(GeneratorState& state, const Time& first) {
  // The raise comes before the split, so April's pay already has it.
  if (first.Month() == 4)
    state.YearlySalary = IncrementByPercentRange(*state.Rand, 10, 15, state.YearlySalary);

  double rate = TaxRate(state.YearlySalary);
  double monthly = state.YearlySalary / 12;
  double epf = 0.12 * monthly;
  double nps = 0.10 * monthly;
  double tax = rate * monthly;
  // At 1,000,000 a year the month is 83,333.33; less tax 16,666.67, EPF 10,000 and NPS 8,333.33,
  // 48,333.33 reaches checking.
  double net = monthly - tax - epf - nps;
  state.EPFBalance += epf;
  state.Balance += net;

  std::string income =
      fillPlaceholders("Income:Salary:%s", {first.Year() <= 2017 ? "Acme" : "Globex"});
  EmitTransaction(state.Ledger, first, "Salary", income, "Assets:Checking", net);
  EmitTransaction(state.Ledger, first, "Salary EPF", income, "Assets:Debt:EPF", epf);
  EmitTransaction(state.Ledger, first, "Salary Tax", income, "Expenses:Tax", tax);
  // The three shares must add up to 1, because net has the whole NPS part taken off.
  EmitCommodityBuy(state, first, "NPS_HDFC_E", income, 0.75 * nps, "Assets:Debt:NPS:HDFC:E");
  EmitCommodityBuy(state, first, "NPS_HDFC_C", income, 0.15 * nps, "Assets:Equity:NPS:HDFC:C");
  EmitCommodityBuy(state, first, "NPS_HDFC_G", income, 0.10 * nps, "Assets:Equity:NPS:HDFC:G");
}

void EmitExpense(GeneratorState& state, const Time& first) {
  if (first.Month() == 4) state.Rent = IncrementByPercentRange(*state.Rand, 5, 10, state.Rent);

  Time date = first;
  // Each call moves one day on, so the first expense falls on the 2nd and reordering calls changes
  // dates. fuzz is the lowest share of the amount: 0.5 draws 50 to 99 percent, 1 keeps it whole.
  // RoundToK then truncates, so 430 is posted as 400.
  auto expense = [&](const std::string& payee, const std::string& account, double amount,
                     double fuzz) {
    date = date.AddDate(0, 0, 1);
    amount = RoundToK(amount * PercentRange(*state.Rand, int64_t(fuzz * 100), 100));
    EmitTransaction(state.Ledger, date, payee, "Assets:Checking", account, amount);
    state.Balance -= amount;
  };

  expense("Rent", "Expenses:Rent", state.Rent, 1);
  expense("Internet", "Expenses:Utilities", 1500, 1);
  expense("Mobile", "Expenses:Utilities", 430, 1);
  expense("Shopping", "Expenses:Shopping", 3000, 0.5);
  expense("Eat out", "Expenses:Restaurants", 2500, 0.5);
  expense("Groceries", "Expenses:Food", 5000, 0.9);

  // Interest is taken on the loan before this month's repayment: first 26,666.67, leaving
  // 13,333.33 of the 40,000 as principal.
  double interest = 0.08 * state.LoanBalance / 12;
  state.LoanBalance -= 40000 - interest;
  expense("EMI", "Expenses:Interest:Homeloan", interest, 1);
  expense("EMI", "Liabilities:Homeloan", 40000 - interest, 1);

  int month = first.Month();
  if (month == 1 || month == 4 || month == 11 || month == 12)
    expense("Dress", "Expenses:Clothing", 5000, 0.5);
}

void EmitInvestment(GeneratorState& state, const Time& first) {
  if (first.Month() == 4) {
    // EmitSalary has already added April's contribution, so it earns interest too.
    double interest = 0.08 * state.EPFBalance;
    EmitTransaction(state.Ledger, first, "EPF Interest", "Income:Interest:EPF", "Assets:Debt:EPF",
                    interest);
    state.EPFBalance += interest;
  }

  // A small balance stays in checking for the next month; the March sale is then left out as well.
  if (state.Balance < 10000) return;

  // All three shares are worked out before any is subtracted, so they refer to the same balance.
  // From 30,750 they are 15,300, 6,100 and 9,200, and 150 stays in checking.
  double equity1 = RoundToK(0.5 * state.Balance);
  double equity2 = RoundToK(0.2 * state.Balance);
  double debt = RoundToK(0.3 * state.Balance);

  state.NiftyBalance +=
      EmitCommodityBuy(state, first, "NIFTY", "Assets:Checking", equity1, "Assets:Equity:NIFTY");
  state.Balance -= equity1;
  EmitCommodityBuy(state, first, "PPFAS", "Assets:Checking", equity2, "Assets:Equity:PPFAS");
  state.Balance -= equity2;
  EmitCommodityBuy(state, first, "ABCBF", "Assets:Checking", debt, "Assets:Debt:ABCBF");
  state.Balance -= debt;

  if (first.Month() == 3) {
    auto [units, proceeds] =
        EmitCommoditySell(state, first.AddDate(0, 0, 15), "NIFTY", "Assets:Checking", 75000,
                          state.NiftyBalance, "Assets:Equity:NIFTY");
    // units is negative, so adding it lowers the holding. The proceeds wait in Balance until
    // April's investment.
    state.NiftyBalance += units;
    state.Balance += proceeds;
  }
}

// Ten installments, January to October 2016, at 9,000 rising to 9,900. Five build up the asset; in
// June those five are withdrawn and five more are borrowed, which the installments from June to
// October repay, so both accounts end at zero units. Balance is not touched.
void EmitChitFund(GeneratorState& state) {
  Time end = Time::Date(2016, 11, 1);
  for (Time date = Time::Date(2016, 1, 1); date < end; date = date.AddDate(0, 1, 0)) {
    int month = date.Month();
    std::string price = std::to_string(month * 100 + 8900);
    std::string to = month <= 5 ? "Assets:Debt:Chit" : "Liabilities:Chit";
    EmitTransaction(state.Ledger, date, "Chit installment", "Assets:Checking", to,
                    "1 CHIT @ " + price);
    if (month == 6) {
      EmitTransaction(state.Ledger, date, "Chit withdraw", "Assets:Checking", "Assets:Debt:Chit",
                      "-5 CHIT @ " + price);
      EmitTransaction(state.Ledger, date, "Chit withdraw", "Assets:Checking", "Liabilities:Chit",
                      "-5 CHIT @ " + price);
    }
  }
}

std::string JournalText(const PriceTable& prices, Random& random, const Time& now) {
  Time start = Time::Date(2014, 1, 1);
  GeneratorState state;
  state.Prices = &prices;
  state.Rand = &random;

  // The price equals the initial LoanBalance; change both together.
  EmitTransaction(state.Ledger, start, "Home purchase", "Liabilities:Homeloan", "Assets:House",
                  "1 APT @ 4000000");
  for (Time first = start; first < now; first = first.AddDate(0, 1, 0)) {
    EmitSalary(state, first);
    EmitExpense(state, first);
    EmitInvestment(state, first);
  }
  // Appended after the monthly entries whatever `now` is, so the journal text is not in date
  // order.
  EmitChitFund(state);
  // Ledger is a member, so a plain return would copy the whole text.
  return std::move(state.Ledger);
}

void AddPrices(PriceTable& table, const std::string& commodityName,
               const std::vector<Price>& prices) {
  auto& tree = table[commodityName];
  std::vector<Price> all = tree.Ascending();
  // New prices go after the existing ones, since the later of two equal dates is the one kept. The
  // tree is rebuilt on every call, so pass prices in batches.
  all.insert(all.end(), prices.begin(), prices.end());
  tree = utils::BTree<Price>::FromItems(std::move(all));
}

}  // namespace movra::demo
