/*
 * Replays asset and liability postings day by day to chart investment, withdrawal and gain, and
 * adds the overall XIRR. GetOverview values the postings at now for the rate, while
 * ComputeOverviewTimeline values the holdings again for each day. The series walks the days with
 * one cursor over the postings, so its running sums depend on ascending dates.
 */
#include "reports/overview.h"

#include <cmath>

#include "json/point.h"
#include "service/daily.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"
#include "service/xirr.h"

namespace movra::reports {

OverviewReport GetOverview(const snapshot::Snapshot& snapshot, const Time& now) {
  auto postings = service::PopulateMarketPrice(
      *snapshot.prices, service::Select(snapshot.postings->postings, {{"Assets:", "Liabilities:"}}),
      now);
  OverviewReport report;
  report.OverviewTimeline = ComputeOverviewTimeline(snapshot, postings, now);
  service::Rate xirr = service::XIRRRate(*snapshot.interest, postings, now);
  report.XIRR = xirr.Percent;
  report.RateStatus = xirr.Status;
  return report;
}

std::optional<std::vector<Overview>> ComputeOverviewTimeline(const snapshot::Snapshot& snapshot,
                                                             const std::vector<Posting>& postings,
                                                             const Time& now) {
  // This check also protects the front() call below.
  if (postings.empty()) return std::nullopt;
  auto prices = snapshot.prices;
  auto interest = snapshot.interest;
  service::DailyValuation holdings(*prices);
  std::vector<Overview> points;
  double investment = 0, withdrawal = 0;
  size_t cursor = 0;
  for (Time day = postings.front().Date; day < now; day = day.AddDate(0, 0, 1)) {
    // A posting out of date order would hold back those behind it until its own day came.
    for (; cursor < postings.size() && postings[cursor].Date <= day; ++cursor) {
      const Posting& p = postings[cursor];
      bool isInterest = service::IsInterest(*interest, p);
      // Interest raises the holdings but not the investment, so it shows up as gain. With 1000
      // invested and 50 of interest at unchanged prices, the gain is 0 + 1050 - 1000 = 50.
      if (isInterest) {
        holdings.AddAtCost(p.Amount);
        continue;
      }
      if (p.Amount > 0) investment += p.Amount;
      if (p.Amount < 0) withdrawal += -p.Amount;
      holdings.Add(p);
    }
    double balance = holdings.Value(day);
    // Withdrawals are added back, so taking money out does not look like a loss: after withdrawing
    // 200 of 1050, the gain is still 200 + 850 - 1000 = 50.
    points.push_back({day, investment, withdrawal, (withdrawal + balance) - investment});
    // Holdings worth nothing for a while do not end the series as long as postings are still to
    // come.
    if (cursor == postings.size() && std::fabs(balance) < 0.01) break;
  }
  return points;
}

namespace {

bool writePoint(json::Writer& w, json::PointWriter& points, const Overview& o) {
  return points.Write(w, o.Date,
                      {{"investment_amount", o.InvestmentAmount},
                       {"withdrawal_amount", o.WithdrawalAmount},
                       {"gain_amount", o.GainAmount}});
}

}  // namespace

bool WriteJSON(json::Writer& w, const Overview& o) {
  json::PointWriter points;
  return writePoint(w, points, o);
}

// Null stands for no postings at all; a series without a day before now is written as [].
bool WriteJSON(json::Writer& w, const std::optional<std::vector<Overview>>& timeline) {
  if (!timeline) return w.Null();
  if (!w.StartArray()) return false;
  json::PointWriter points;
  for (const auto& o : *timeline)
    if (!writePoint(w, points, o)) return false;
  return w.EndArray();
}

bool WriteJSON(json::Writer& w, const OverviewReport& report) {
  return w.StartObject() && json::Key(w, "overview_timeline") &&
         WriteJSON(w, report.OverviewTimeline) && json::Key(w, "xirr") && w.Double(report.XIRR) &&
         json::Key(w, "rate_status") &&
         json::String(w, service::RateStatusName(report.RateStatus)) && w.EndObject();
}

}  // namespace movra::reports
