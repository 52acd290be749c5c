// Annualised returns: XIRR of an investment and APR of a liability, both the
// annual growth factor at which the dated cash flows, closed by the current
// market value, have a net present value of zero.
#pragma once

#include <vector>

#include "model/posting/posting.h"
#include "utils/result.h"
#include "utils/time.h"

namespace movra::store {
class Store;
}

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
Result<double> SolveGrowthFactor(const std::vector<CashFlow>& flows);

// The dated flows XIRR solves for, in reverse posting order and closed by
// the market value at now: postings on Assets:Checking left out, interest
// payments as flows of 0.
std::vector<CashFlow> XIRRFlows(store::Store& store, const std::vector<Posting>& postings,
                                const Time& now);
// (growth factor - 1) in percent; 0 when no rate can be found.
double XIRRPercent(const std::vector<CashFlow>& flows);

// In percent a year; 0 when no rate can be found. The postings carry their
// MarketAmount (PopulateMarketPrice). Postings on Assets:Checking are left out
// and interest payments count as no flow.
double XIRR(store::Store& store, const std::vector<Posting>& postings, const Time& now);
// In percent a year, with the sign of a cost; 0 when no rate can be found.
double APR(const std::vector<Posting>& postings, const Time& now);

}  // namespace movra::service
