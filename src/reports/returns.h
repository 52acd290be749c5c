// Returns beyond the plain XIRR: the same cash flows invested in the
// configured `benchmark` on the same days, the XIRR deflated by the cost
// inflation index, the rolling XIRR over 1, 3 and 5 years, and the returns
// of each financial year. One group is the postings of the overview (asset
// and liability postings, Assets:Checking aside, as its XIRR counts them) or
// of a gain account and the accounts below it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::returns {

// The configured benchmark and the day of its first known price (none before
// its prices are fetched).
struct Benchmark {
  std::string Name;
  std::optional<Time> FirstPrice;
};

// A rate in percent, or why there is none: the solver's "one_sign",
// "no_root", "no_flows"; "no_index" without a cost inflation index table;
// "no_benchmark" without a benchmark; "no_benchmark_price" where a flow
// predates the benchmark's first price.
struct Figure {
  std::optional<double> Percent;
  std::string_view Reason;  // empty when found
};

// The annualised figures of one group. The benchmark's come from the same
// flows in benchmark units, a redemption never selling more units than are
// held, valued at now or, for a group wound up before, on its last day.
struct Figures {
  Figure XIRR;  // the figure of the overview and gain reports, where found
  service::RateStatus XIRRStatus = service::RateStatus::Found;
  Figure RealXIRR;
  Figure BenchmarkXIRR;
  Figure BenchmarkRealXIRR;
  std::optional<Time> BenchmarkExhausted;  // the first redemption cut to the units held
};

// The financial years the deflation carried an index into: after the last
// published year the last index, before the first the first.
struct IndexYears {
  std::string FirstPublished, LastPublished;  // 2001 - 02
  std::vector<std::string> Carried;           // the years after the last, to now's
};

// One day: the money put in less the money taken out so far, what the
// holdings are worth, and what the benchmark units bought with the same
// flows are worth.
struct Point {
  Time Date;
  double NetInvestment = 0;
  double Value = 0;
  double BenchmarkValue = 0;
};

inline constexpr std::array<int, 3> kRollingYears{1, 3, 5};

// The XIRR of the years before Date (each absent until the series is that
// long), from the value on the window's first day as the opening flow to the
// value on Date.
struct Rolling {
  Time Date;
  std::array<std::optional<Figure>, kRollingYears.size()> XIRR;  // none: window too long
  std::array<std::optional<Figure>, kRollingYears.size()> RealXIRR;
};

// One financial year from the value on the 31 March before it (none in the
// group's first year) to the value at its end or on the series' last day.
// A period shorter than a year is not annualised on the page: its returns
// over the period stand beside the annualised ones.
struct FinancialYear {
  std::string Label;  // 2023 - 24
  double OpeningValue = 0;
  double NetInvestment = 0;
  double ClosingValue = 0;
  double Gain = 0;   // closing - opening - net investment
  int64_t Days = 0;  // from the opening (or the group's first day) to the close
  Figure XIRR, RealXIRR, BenchmarkXIRR;
  Figure Return, RealReturn, BenchmarkReturn;  // over the period
};

struct Group {
  std::string Account;
  Figures Headline;
  bool HasBenchmarkSeries = false;   // the points carry BenchmarkValue
  std::vector<Point> Timeline;       // the days of the overview / gain series
  std::vector<Rolling> RollingXIRR;  // at each month's last day and the last day
  std::vector<FinancialYear> FinancialYears;
};

struct OverviewReturns {
  std::optional<Benchmark> BenchmarkInfo;
  std::optional<IndexYears> Index;
  Figures Headline;
  std::optional<std::vector<Point>> Timeline;  // null without postings
  bool HasBenchmarkSeries = false;
};

struct GainAccount {
  std::string Account;
  Figures Headline;
};

struct GainReturns {
  std::optional<Benchmark> BenchmarkInfo;
  std::optional<IndexYears> Index;
  std::vector<GainAccount> Accounts;  // the accounts of the gain report
};

struct GroupReturns {
  std::optional<Benchmark> BenchmarkInfo;
  std::optional<IndexYears> Index;
  std::optional<Group> Found;  // null when no gain posting is in the group
};

OverviewReturns GetOverviewReturns(const snapshot::Snapshot& snapshot, const Time& now);

// The overview's returns without the days of the series, which the first
// page draws only beside a benchmark: "has_timeline" in their stead.
struct OverviewFigures {
  OverviewReturns Returns;
};
OverviewFigures GetOverviewFigures(const snapshot::Snapshot& snapshot, const Time& now);
GainReturns GetGainReturns(const snapshot::Snapshot& snapshot, const Time& now);
// The accounts of the gain postings, in byte order.
std::vector<std::string> GainAccounts(const snapshot::Snapshot& snapshot);
// The gain postings of the account and of the accounts below it.
GroupReturns GetGroupReturns(const snapshot::Snapshot& snapshot, const std::string& account,
                             const Time& now);

bool WriteJSON(json::Writer& w, const OverviewReturns& r);
bool WriteJSON(json::Writer& w, const OverviewFigures& f);
bool WriteJSON(json::Writer& w, const GainReturns& r);
bool WriteJSON(json::Writer& w, const GroupReturns& r);

}  // namespace movra::reports::returns
