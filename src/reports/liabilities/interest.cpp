/*
 * Splits the liability and interest postings by loan, joins the two sides by name, and walks each
 * loan day by day to give a timeline and an APR. GetInterest does the grouping and hands
 * ComputeOverviewTimeline a list of pointers, which that function sorts and replays with running
 * sums. The selections stay in GetInterest's frame, so the pointers hold until the report is
 * finished.
 */
#include "reports/liabilities/interest.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "json/point.h"
#include "reports/liabilities/postings.h"
#include "service/daily.h"
#include "service/interest.h"
#include "service/price.h"
#include "service/xirr.h"

namespace movra::reports::liabilities {

InterestReport GetInterest(const snapshot::Snapshot& snapshot, const Time& now) {
  auto postings = LiabilityPostings(snapshot, now);
  InterestReport report;
  if (postings.empty()) return report;
  auto interestPostings = InterestPostings(snapshot);

  // Each loan's postings and interest as pointers into the two selections.
  std::map<std::string, std::vector<const Posting*>> byLoan;
  // RestName(1) drops the first segment: Liabilities:Car becomes Car, while Expenses:Interest:Car
  // below becomes Interest:Car.
  for (const auto& p : postings) byLoan[p.RestName(1)].push_back(&p);
  std::map<std::string, std::vector<const Posting*>> interestOf;
  for (const auto& p : interestPostings) interestOf[p.RestName(1)].push_back(&p);

  auto& loans = report.InterestTimelineBreakdown.emplace();
  loans.reserve(byLoan.size());
  for (auto& [name, own] : byLoan) {
    std::vector<const Posting*> s = std::move(own);
    // The match is on the whole name, so interest on Car:Old is not added to Car. Interest without
    // a loan of that name is left out of the report.
    if (auto it = interestOf.find("Interest:" + name); it != interestOf.end())
      s.insert(s.end(), it->second.begin(), it->second.end());
    // The rate has to be taken before the next statement moves the list away.
    service::Rate apr = service::APRRate(s, now);
    loans.push_back({"Liabilities:" + name, ComputeOverviewTimeline(snapshot, std::move(s), now),
                     apr.Percent, apr.Status});
  }
  return report;
}

std::optional<std::vector<Overview>> ComputeOverviewTimeline(const snapshot::Snapshot& snapshot,
                                                             std::vector<const Posting*> postings,
                                                             const Time& now) {
  // The cursor below needs ascending dates, and the interest postings were appended after the
  // loan's own. Postings of one day keep their relative order.
  std::stable_sort(postings.begin(), postings.end(),
                   [](const Posting* a, const Posting* b) { return a->Date < b->Date; });
  if (postings.empty()) return std::nullopt;
  auto prices = snapshot.prices;
  auto interest = snapshot.interest;
  service::DailyValuation owed(*prices);
  std::vector<Overview> points;
  double drawn = 0, repaid = 0;
  size_t cursor = 0;
  // A first posting dated now or later gives an empty list, which is written as [] and not as
  // null.
  for (Time day = postings.front()->Date; day < now; day = day.AddDate(0, 0, 1)) {
    // The cursor never goes back: each posting is added once, on its own date, and the sums carry
    // over to days without postings.
    for (; cursor < postings.size() && postings[cursor]->Date <= day; ++cursor) {
      const Posting& p = *postings[cursor];
      bool isInterest = service::IsInterest(*interest, p);
      if (p.Amount <= 0 && !isInterest) drawn += -p.Amount;
      if (p.Amount >= 0) repaid += p.Amount;
      if (!isInterest) owed.Add(p);
    }
    // Liability holdings are negative while money is owed, so a value of -700 becomes a balance of
    // 700.
    double balance = -owed.Value(day);
    points.push_back({day, drawn, repaid, (repaid + balance) - drawn});
    // The cursor test keeps a loan that is paid off and later drawn again from ending at the first
    // zero balance.
    if (cursor == postings.size() && std::fabs(balance) < 0.01) break;
  }
  return points;
}

namespace {

bool writePoint(json::Writer& w, json::PointWriter& points, const Overview& o) {
  return points.Write(w, o.Date,
                      {{"drawn_amount", o.DrawnAmount},
                       {"repaid_amount", o.RepaidAmount},
                       {"interest_amount", o.InterestAmount}});
}

}  // namespace

bool WriteJSON(json::Writer& w, const Overview& o) {
  json::PointWriter points;
  return writePoint(w, points, o);
}

bool WriteJSON(json::Writer& w, const Interest& i) {
  if (!w.StartObject() || !json::Key(w, "account") || !json::String(w, i.Account) ||
      !json::Key(w, "overview_timeline"))
    return false;
  // A missing timeline is written as null, an empty one as an empty array.
  if (!i.OverviewTimeline) {
    if (!w.Null()) return false;
  } else {
    if (!w.StartArray()) return false;
    json::PointWriter points;
    for (const auto& o : *i.OverviewTimeline)
      if (!writePoint(w, points, o)) return false;
    if (!w.EndArray()) return false;
  }
  return json::Key(w, "apr") && w.Double(i.APR) && json::Key(w, "rate_status") &&
         json::String(w, service::RateStatusName(i.RateStatus)) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const InterestReport& report) {
  if (!w.StartObject() || !json::Key(w, "interest_timeline_breakdown")) return false;
  if (!report.InterestTimelineBreakdown) {
    if (!w.Null()) return false;
  } else {
    if (!w.StartArray()) return false;
    for (const auto& i : *report.InterestTimelineBreakdown)
      if (!WriteJSON(w, i)) return false;
    if (!w.EndArray()) return false;
  }
  return w.EndObject();
}

}  // namespace movra::reports::liabilities
