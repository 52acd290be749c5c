// Annualised returns: XIRR of an investment and APR of a liability, both the
// annual growth factor at which the dated cash flows, closed by the current
// market value, have a net present value of zero.
#pragma once

#include <string_view>
#include <vector>

#include "model/posting/posting.h"
#include "service/interest.h"
#include "utils/result.h"
#include "utils/time.h"

namespace movra::service {

struct CashFlow {
  Time Date;
  double Amount = 0;
};

// The growth factor x in [0.001, 1e6] with |Σ amount × x^(−t)| ≤ 0.001, t being
// the whole days since the earliest flow divided by 365.25, found by
// bisection. Fails with "xirr cannot be calculated" when the value has the
// same sign at both ends. Where floating point cannot get that close to zero,
// the bisection stops once the interval stops shrinking and takes its midpoint.
// With another periodDays the factor is that of a period of so many days.
inline constexpr double kYearDays = 365.25;
Result<double> SolveGrowthFactor(const std::vector<CashFlow>& flows, double periodDays = kYearDays);

// Whether a rate was found, and why not: every flow of one sign (or zero),
// no flow other than 0, or flows of both signs whose growth factor lies
// outside the solver's range (a period shorter than a day among them).
enum class RateStatus { Found, OneSign, NoRoot, NoFlows };

// "found", "one_sign", "no_root", "no_flows": the "rate_status" of the
// answers that carry an XIRR or an APR.
std::string_view RateStatusName(RateStatus status);

// Why the solver found no growth factor for these flows.
RateStatus Unsolved(const std::vector<CashFlow>& flows);

// A rate in percent a year; 0 where it was not found.
struct Rate {
  double Percent = 0;
  RateStatus Status = RateStatus::Found;
  bool Found() const { return Status == RateStatus::Found; }
};

// The growth factor of the flows, or why there is none.
struct GrowthFactor {
  double Factor = 1;
  RateStatus Status = RateStatus::Found;
};
GrowthFactor SolveFlows(const std::vector<CashFlow>& flows, double periodDays = kYearDays);

// The dated flows XIRR solves for, in reverse posting order and closed by
// the market value at now: postings on Assets:Checking left out, interest
// payments as flows of 0.
std::vector<CashFlow> XIRRFlows(const InterestCache& interest, const std::vector<Posting>& postings,
                                const Time& now);
// (growth factor - 1) in percent; 0 when no rate can be found.
double XIRRPercent(const std::vector<CashFlow>& flows);
Rate XIRRRate(const std::vector<CashFlow>& flows);

// In percent a year; 0 when no rate can be found. The postings carry their
// MarketAmount (PopulateMarketPrice). Postings on Assets:Checking are left out
// and interest payments count as no flow.
double XIRR(const InterestCache& interest, const std::vector<Posting>& postings, const Time& now);
Rate XIRRRate(const InterestCache& interest, const std::vector<Posting>& postings, const Time& now);
// In percent a year, with the sign of a cost; 0 when no rate can be found.
double APR(const std::vector<Posting>& postings, const Time& now);
Rate APRRate(const std::vector<Posting>& postings, const Time& now);
Rate APRRate(const std::vector<const Posting*>& postings, const Time& now);

}  // namespace movra::service
