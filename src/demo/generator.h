// The demo workspace of `movra init`: a configuration that uses every key and
// about ten years of invented finances, priced with real NAV histories. All
// of it is pure: it writes into a string from a price table and a random
// source, so the generator runs without files or network (the command fetches
// the prices and writes the files).
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/price/price.h"
#include "utils/btree.h"
#include "utils/time.h"

namespace movra::demo {

// Per commodity name, its prices ordered by date.
using PriceTable = std::map<std::string, utils::BTree<Price>>;

// The random source; seeded differently on every run unless a seed is given.
struct Random {
  Random();
  explicit Random(uint64_t seed) : engine(seed) {}
  std::mt19937_64 engine;
};

// min when min >= max, else a uniform integer in [min, max).
int64_t RandRange(Random& random, int64_t min, int64_t max);
double PercentRange(Random& random, int64_t min, int64_t max);
// Truncates towards zero to a multiple of 100 below 20,000, else of 1,000.
double RoundToK(double x);
double IncrementByPercentRange(Random& random, int64_t min, int64_t max, double x);
double TaxRate(double yearlySalary);

// "%.4f" without trailing zeros and without a trailing point.
std::string FormatFloat(double x);
// 2014/01/01
std::string FormatDate(const Time& date);

std::string ConfigText(const std::string& dir);

struct GeneratorState {
  double Balance = 0;
  double EPFBalance = 0;
  std::string Ledger;  // the journal text written so far
  double YearlySalary = 1000000;
  double Rent = 10000;
  double LoanBalance = 4000000;
  double NiftyBalance = 0;
  const PriceTable* Prices = nullptr;
  Random* Rand = nullptr;
};

void EmitTransaction(std::string& ledger, const Time& date, const std::string& payee,
                     const std::string& from, const std::string& to, const std::string& amount);
void EmitTransaction(std::string& ledger, const Time& date, const std::string& payee,
                     const std::string& from, const std::string& to, double amount);

// The price with the greatest date not after `date`; a commodity without such
// a price is fatal, since the units would be a division by zero.
Price PriceAt(const PriceTable& prices, const std::string& commodity, const Time& date);

// Returns the units bought.
double EmitCommodityBuy(GeneratorState& state, const Time& date, const std::string& commodity,
                        const std::string& from, double amount, const std::string& to);
// Sells units worth up to `amount`, never more than `availableUnits`.
// Returns (change of units, which is negative; proceeds).
std::pair<double, double> EmitCommoditySell(GeneratorState& state, const Time& date,
                                            const std::string& commodity, const std::string& from,
                                            double amount, double availableUnits,
                                            const std::string& to);

void EmitSalary(GeneratorState& state, const Time& first);
void EmitExpense(GeneratorState& state, const Time& first);
void EmitInvestment(GeneratorState& state, const Time& first);
void EmitChitFund(GeneratorState& state);

// The whole journal for the months from January 2014 while before `now`.
std::string JournalText(const PriceTable& prices, Random& random, const Time& now);

// Adds prices to the commodity's tree; a later price of the same date wins.
void AddPrices(PriceTable& table, const std::string& commodityName,
               const std::vector<Price>& prices);

}  // namespace movra::demo
