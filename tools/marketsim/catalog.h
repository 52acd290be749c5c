// What the simulated services know: the scheme directories, the disclosed
// fund portfolios, the tickers and the cost inflation index. All of it is
// fixed data or derived from fixed seeds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "series.h"

namespace movra::marketsim {

// One line of the AMFI scheme directory: one plan and option of a scheme.
struct MutualFund {
  std::string amc, code, name, type, category, navName, minimumAmount;
  Day launch;
  std::optional<Day> closure;
  std::string isins;
  Walk walk;
  std::string portfolio;  // key of the fund's holdings; every plan of a fund shares them
};

const std::vector<MutualFund>& MutualFunds();
const MutualFund* FindMutualFund(std::string_view code);

// One row of a disclosed portfolio. Absent optionals are SQL NULLs.
struct Holding {
  std::string name;
  std::optional<std::string> isin;
  double percentage;
  std::optional<std::string> type, rating, industry;
};

// The holdings of a fund in the order the service lists them; empty for an
// unknown key.
const std::vector<Holding>& Holdings(std::string_view portfolio);

// Categories whose schemes the portfolio query leaves out.
bool ExcludedFromPortfolio(std::string_view category);

struct NpsScheme {
  std::string id, name, pfm;
  Walk walk;
};

const std::vector<NpsScheme>& NpsSchemes();
const NpsScheme* FindNpsScheme(std::string_view id);

struct Ticker {
  std::string symbol, currency;
  Walk walk;
  int decimals;
  int64_t barSecond;  // seconds after midnight UTC at which the daily bar is stamped
  // The exchange's zone as the service names it, and its offset from UTC in
  // seconds (daylight saving ignored, as by barSecond).
  std::string timezone;
  int64_t gmtoffset = 0;
};

const std::vector<Ticker>& Tickers();
const Ticker* FindTicker(std::string_view symbol);

struct CostInflationIndex {
  std::string financialYear;
  int index;
};

const std::vector<CostInflationIndex>& CostInflationIndices();

// A 12-character identifier in the form of an ISIN, with a valid check digit.
std::string ISINWithCheckDigit(std::string_view body11);

}  // namespace movra::marketsim
