#include "service/xirr.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "service/interest.h"

namespace movra::service {
namespace {

constexpr double kLow = 0.001;
constexpr double kHigh = 1'000'000;
constexpr double kTolerance = 0.001;
constexpr int kMaxHalvings = 200;

// Flows of the same whole-day distance from the earliest flow share one
// discount factor, so they are summed up front and each evaluation needs one
// exp per distinct day.
struct Discounted {
  double years;
  double amount;
};

std::vector<Discounted> mergeByDay(const std::vector<CashFlow>& flows) {
  Time earliest = std::min_element(flows.begin(), flows.end(), [](const auto& a, const auto& b) {
                    return a.Date < b.Date;
                  })->Date;
  std::vector<std::pair<int64_t, double>> byDay;
  byDay.reserve(flows.size());
  for (const auto& f : flows)
    byDay.emplace_back(std::chrono::duration_cast<std::chrono::days>(f.Date - earliest).count(),
                       f.Amount);
  std::stable_sort(byDay.begin(), byDay.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Discounted> merged;
  for (size_t i = 0; i < byDay.size();) {
    int64_t day = byDay[i].first;
    double sum = 0;
    for (; i < byDay.size() && byDay[i].first == day; ++i) sum += byDay[i].second;
    merged.push_back({double(day) / 365.25, sum});
  }
  return merged;
}

double npv(const std::vector<Discounted>& flows, double x) {
  double logX = std::log(x);
  double sum = 0;
  for (const auto& f : flows) sum += f.amount * std::exp(-f.years * logX);
  return sum;
}

}  // namespace

Result<double> SolveGrowthFactor(const std::vector<CashFlow>& flows) {
  const Result<double> failed = Result<double>::Fail("xirr cannot be calculated");
  if (flows.empty()) return failed;
  auto merged = mergeByDay(flows);
  double lo = kLow, hi = kHigh;
  double atLow = npv(merged, lo);
  double atHigh = npv(merged, hi);
  if (std::signbit(atLow) == std::signbit(atHigh)) return failed;
  for (int i = 0; i < kMaxHalvings; ++i) {
    double mid = (lo + hi) / 2;
    if (mid <= lo || mid >= hi) break;
    double atMid = npv(merged, mid);
    if (std::signbit(atMid) != std::signbit(atLow)) {
      hi = mid;
    } else {
      lo = mid;
      atLow = atMid;
    }
    if (std::fabs(atMid) <= kTolerance) break;
  }
  return Result<double>::Ok((lo + hi) / 2);
}

double XIRR(db::Database& db, const std::vector<Posting>& postings) {
  Time now = Time::Now();
  std::shared_ptr<const InterestCache> interest;
  double market = 0;
  std::vector<CashFlow> flows;
  flows.reserve(postings.size() + 1);
  for (const auto& p : postings) {
    if (p.Account == "Assets:Checking") continue;
    market += p.MarketAmount;
    if (!interest) interest = LoadInterestCache(db);
    flows.push_back({p.Date, IsInterest(*interest, p) ? 0.0 : -p.Amount});
  }
  std::reverse(flows.begin(), flows.end());
  flows.push_back({now, market});
  auto x = SolveGrowthFactor(flows);
  if (!x.ok()) return 0;
  return (x.value - 1) * 100;
}

double APR(db::Database&, const std::vector<Posting>& postings) {
  Time now = Time::Now();
  double market = 0;
  std::vector<CashFlow> flows;
  flows.reserve(postings.size() + 1);
  for (const auto& p : postings) {
    market += p.MarketAmount;
    flows.push_back({p.Date, p.Amount});
  }
  flows.push_back({now, -market});
  auto x = SolveGrowthFactor(flows);
  if (!x.ok()) return 0;
  return (x.value - 1) * -100;
}

}  // namespace movra::service
