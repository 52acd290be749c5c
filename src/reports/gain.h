// Gain: for every asset account that holds postings (Assets:Checking aside),
// its daily series of investment, withdrawal and gain, and its XIRR.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "reports/overview.h"
#include "service/xirr.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

struct Gain {
  std::string Account;
  std::optional<std::vector<Overview>> OverviewTimeline;
  double XIRR = 0;
  service::RateStatus RateStatus = service::RateStatus::Found;  // of the rate beside it
};

struct GainReport {
  std::optional<std::vector<Gain>> GainTimelineBreakdown;  // null without postings
};

// One entry per account, by account name.
GainReport GetGain(const snapshot::Snapshot& snapshot, const Time& now);

bool WriteJSON(json::Writer& w, const Gain& g);
bool WriteJSON(json::Writer& w, const GainReport& report);

}  // namespace movra::reports
