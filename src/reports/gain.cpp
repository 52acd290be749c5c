/*
 * Prices the selected asset postings as of now, splits them by account and turns each account's
 * list into one entry with its timeline and XIRR. The JSON writers below emit those entries and
 * stop at the first write that fails.
 */
#include "reports/gain.h"

#include <map>

#include "service/postings.h"
#include "service/price.h"
#include "service/xirr.h"

namespace movra::reports {

GainReport GetGain(const snapshot::Snapshot& snapshot, const Time& now) {
  auto postings = service::PopulateMarketPrice(
      *snapshot.prices,
      service::Select(snapshot.postings->postings,
                      {.Prefixes = {"Assets:"}, .Excluded = {"Assets:Checking"}}),
      now);
  GainReport report;
  // The optional stays unset here, which the writer turns into null; an empty array would mean
  // something else to a reader.
  if (postings.empty()) return report;
  std::map<std::string, std::vector<Posting>> byAccount;
  // Appending keeps the selection's order within an account, and the map's sorted keys set the
  // order of the entries. The postings are moved from, so the list must not be read after this
  // loop.
  for (auto& p : postings) byAccount[p.Account].push_back(std::move(p));
  auto& gains = report.GainTimelineBreakdown.emplace();
  gains.reserve(byAccount.size());
  for (const auto& [account, own] : byAccount) {
    service::Rate xirr = service::XIRRRate(*snapshot.interest, own, now);
    gains.push_back(
        {account, ComputeOverviewTimeline(snapshot, own, now), xirr.Percent, xirr.Status});
  }
  return report;
}

bool WriteJSON(json::Writer& w, const Gain& g) {
  return w.StartObject() && json::Key(w, "account") && json::String(w, g.Account) &&
         json::Key(w, "overview_timeline") && WriteJSON(w, g.OverviewTimeline) &&
         json::Key(w, "xirr") && w.Double(g.XIRR) && json::Key(w, "rate_status") &&
         json::String(w, service::RateStatusName(g.RateStatus)) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const GainReport& report) {
  if (!w.StartObject() || !json::Key(w, "gain_timeline_breakdown")) return false;
  if (!report.GainTimelineBreakdown) {
    if (!w.Null()) return false;
  } else {
    if (!w.StartArray()) return false;
    for (const auto& g : *report.GainTimelineBreakdown)
      if (!WriteJSON(w, g)) return false;
    if (!w.EndArray()) return false;
  }
  return w.EndObject();
}

}  // namespace movra::reports
