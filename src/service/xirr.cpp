/*
 * Values dated flows at a trial growth factor and bisects on that factor until their discounted
 * sum is close to zero. The XIRR and APR entry points each build a flow list closed by the market
 * value, hand it to SolveFlows and turn the factor into a percentage. SolveFlows relies on
 * SolveGrowthFactor for the number and asks Unsolved for a reason only after it has failed.
 * DiscountedFlows groups the flows once per solve, so that the many evaluations of the bisection
 * repeat only the arithmetic that depends on the factor.
 */
#include "service/xirr.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "service/interest.h"

namespace movra::service {
namespace {

// Has to stay above zero, because NPV takes the logarithm of the factor.
constexpr double kLow = 0.001;
constexpr double kHigh = 1'000'000;
// Absolute, in the unit of the amounts: it does not grow with the size of the flows.
constexpr double kTolerance = 0.001;
// Just over 80 halvings bring an interval of 1e6 down to neighbouring doubles even near 0.001, so
// this is only a backstop.
constexpr int kMaxHalvings = 200;

// The flows summed per whole day since the earliest flow, ascending. Each
// evaluation needs x^(-d/365.25) for every day d; most days are a few days
// after the previous one, so the factor is carried forward by the factor of
// that gap (one exp per distinct small gap), and recomputed directly every
// few flows so that rounding cannot build up.
class DiscountedFlows {
 public:
  // The flows may come in any order but must not be empty, since the earliest one is dereferenced;
  // SolveGrowthFactor checks that first. Flows on days 0, 0, 3 and 100 become three entries: day 0
  // with both amounts summed and gap -1, day 3 with gap 3, and day 100 with gap -1 because 97 is
  // beyond the table.
  DiscountedFlows(const std::vector<CashFlow>& flows, double periodDays) : periodDays_(periodDays) {
    Time earliest = std::min_element(flows.begin(), flows.end(), [](const auto& a, const auto& b) {
                      return a.Date < b.Date;
                    })->Date;
    std::vector<std::pair<int64_t, double>> byDay;
    byDay.reserve(flows.size());
    // No difference is negative, so the cast rounds down: a flow 47 hours after the earliest falls
    // on day 1.
    for (const auto& f : flows)
      byDay.emplace_back(std::chrono::duration_cast<std::chrono::days>(f.Date - earliest).count(),
                         f.Amount);
    std::stable_sort(byDay.begin(), byDay.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    bool gapUsed[kMaxGap] = {};
    for (size_t i = 0; i < byDay.size();) {
      int64_t day = byDay[i].first;
      double sum = 0;
      for (; i < byDay.size() && byDay[i].first == day; ++i) sum += byDay[i].second;
      Flow f{double(day), sum, -1};
      int64_t gap = flows_.empty() ? kMaxGap : day - int64_t(flows_.back().day);
      // Entries 0, 16, 32 and so on keep gap -1 and restart the chain. Equal days are merged
      // above, so a stored gap lies between 1 and 63.
      if (flows_.size() % kResync != 0 && gap < kMaxGap) {
        f.gap = int(gap);
        gapUsed[gap] = true;
      }
      flows_.push_back(f);
    }
    for (int g = 0; g < kMaxGap; ++g)
      if (gapUsed[g]) gaps_.push_back(g);
  }

  // Σ amount × x^(−days/365.25).
  double NPV(double x) const {
    // x^(-d/period) equals exp(d × perDay), so a gap of g days multiplies the factor by exp(g ×
    // perDay) wherever it occurs.
    double perDay = -std::log(x) / periodDays_;
    // Left uninitialised: only the entries listed in gaps_ are filled, and these are the only ones
    // the loop below reads.
    double gapFactor[kMaxGap];
    for (int g : gaps_) gapFactor[g] = std::exp(g * perDay);
    double sum = 0, factor = 1;
    for (const auto& f : flows_) {
      factor = f.gap < 0 ? std::exp(f.day * perDay) : factor * gapFactor[f.gap];
      sum += f.amount * factor;
    }
    return sum;
  }

 private:
  static constexpr int kMaxGap = 64;
  static constexpr size_t kResync = 16;
  struct Flow {
    double day;
    double amount;
    int gap;  // days since the previous flow, or -1: computed directly
  };
  double periodDays_;
  std::vector<Flow> flows_;
  std::vector<int> gaps_;
};

}  // namespace

Result<double> SolveGrowthFactor(const std::vector<CashFlow>& flows, double periodDays) {
  const Result<double> failed =
      Result<double>::Fail("xirr cannot be calculated", ErrorCode::InvalidInput);
  if (flows.empty()) return failed;
  DiscountedFlows discounted(flows, periodDays);
  double lo = kLow, hi = kHigh;
  double atLow = discounted.NPV(lo);
  double atHigh = discounted.NPV(hi);
  // Bisection needs a sign change between the ends. A sum of exactly zero counts as positive here,
  // so flows that are all 0 fail too.
  if (std::signbit(atLow) == std::signbit(atHigh)) return failed;
  for (int i = 0; i < kMaxHalvings; ++i) {
    double mid = (lo + hi) / 2;
    // Once lo and hi are neighbouring doubles, the midpoint rounds to one of them and no further
    // progress is possible.
    if (mid <= lo || mid >= hi) break;
    double atMid = discounted.NPV(mid);
    // The sign change stays between lo and hi. With -100 on day 0 and 110 a year later, the value
    // is positive at lo and about -100 at the first midpoint near 500000, so hi moves down.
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

std::string_view RateStatusName(RateStatus status) {
  switch (status) {
    case RateStatus::Found:
      return "found";
    case RateStatus::OneSign:
      return "one_sign";
    case RateStatus::NoRoot:
      return "no_root";
    case RateStatus::NoFlows:
      break;
  }
  return "no_flows";
}

// Looks at signs only and takes the failure as given: flows that can be solved would also yield
// NoRoot. Zeros count for neither side, so -100 and 0 give OneSign.
RateStatus Unsolved(const std::vector<CashFlow>& flows) {
  bool in = false, out = false;
  for (const auto& f : flows) {
    if (f.Amount > 0) in = true;
    if (f.Amount < 0) out = true;
  }
  if (!in && !out) return RateStatus::NoFlows;
  if (!in || !out) return RateStatus::OneSign;
  return RateStatus::NoRoot;
}

GrowthFactor SolveFlows(const std::vector<CashFlow>& flows, double periodDays) {
  auto x = SolveGrowthFactor(flows, periodDays);
  if (!x.ok()) return {1, Unsolved(flows)};
  return {x.value, RateStatus::Found};
}

// Money put in is negative and the closing value positive: a purchase of 100 now worth 110 gives
// -100 and 110, which after 365.25 days is a factor of 1.1, or 10 percent. An interest posting
// still adds its MarketAmount to the closing value, and its date still counts when the earliest
// flow is sought.
std::vector<CashFlow> XIRRFlows(const InterestCache& interest, const std::vector<Posting>& postings,
                                const Time& now) {
  double market = 0;
  std::vector<CashFlow> flows;
  flows.reserve(postings.size() + 1);
  for (const auto& p : postings) {
    if (p.Account == "Assets:Checking") continue;
    market += p.MarketAmount;
    flows.push_back({p.Date, IsInterest(interest, p) ? 0.0 : -p.Amount});
  }
  std::reverse(flows.begin(), flows.end());
  flows.push_back({now, market});
  return flows;
}

Rate XIRRRate(const std::vector<CashFlow>& flows) {
  GrowthFactor x = SolveFlows(flows);
  if (x.Status != RateStatus::Found) return {0, x.Status};
  return {(x.Factor - 1) * 100, RateStatus::Found};
}

double XIRRPercent(const std::vector<CashFlow>& flows) { return XIRRRate(flows).Percent; }

Rate XIRRRate(const InterestCache& interest, const std::vector<Posting>& postings,
              const Time& now) {
  return XIRRRate(XIRRFlows(interest, postings, now));
}

double XIRR(const InterestCache& interest, const std::vector<Posting>& postings, const Time& now) {
  return XIRRRate(interest, postings, now).Percent;
}

double APR(const std::vector<Posting>& postings, const Time& now) {
  return APRRate(postings, now).Percent;
}

namespace {

template <class Postings, class Of>
Rate aprRate(const Postings& postings, Of of, const Time& now) {
  double market = 0;
  std::vector<CashFlow> flows;
  flows.reserve(postings.size() + 1);
  for (const auto& item : postings) {
    const Posting& p = of(item);
    market += p.MarketAmount;
    flows.push_back({p.Date, p.Amount});
  }
  flows.push_back({now, -market});
  GrowthFactor x = SolveFlows(flows);
  if (x.Status != RateStatus::Found) return {0, x.Status};
  return {(x.Factor - 1) * -100, RateStatus::Found};
}

}  // namespace

Rate APRRate(const std::vector<Posting>& postings, const Time& now) {
  return aprRate(
      postings, [](const Posting& p) -> const Posting& { return p; }, now);
}

// The pointers must not be null, as each is dereferenced.
Rate APRRate(const std::vector<const Posting*>& postings, const Time& now) {
  return aprRate(
      postings, [](const Posting* p) -> const Posting& { return *p; }, now);
}

}  // namespace movra::service
