// Gain: for every asset account that holds postings (Assets:Checking aside),
// its daily series of investment, withdrawal and gain, and its XIRR.
#pragma once

#include <httplib.h>

#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "json/json.h"
#include "server/overview.h"

namespace movra::server {

struct Gain {
  std::string Account;
  std::optional<std::vector<Overview>> OverviewTimeline;
  double XIRR = 0;
};

struct GainReport {
  std::optional<std::vector<Gain>> GainTimelineBreakdown;  // null without postings
};

// One entry per account, by account name.
GainReport GetGain(db::Database& db);

bool WriteJSON(json::Writer& w, const Gain& g);
bool WriteJSON(json::Writer& w, const GainReport& report);

// GET "/api/gain".
void RegisterGainRoutes(httplib::Server& srv, db::DB db);

}  // namespace movra::server
