// Tax harvesting: the lots still held in every account whose commodity has a
// harvest period, and which of them have been held longer than that period,
// with their gain at today's price and the part of it that would be taxed
// (GET "/api/harvest").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/commodity/commodity.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// One harvestable lot.
struct HarvestBreakdown {
  double Units = 0;
  Time PurchaseDate;
  double PurchasePrice = 0;  // the lot's remaining cost
  double CurrentPrice = 0;   // the lot's value now
  double PurchaseUnitPrice = 0;
  double UnrealizedGain = 0;
  double TaxableUnrealizedGain = 0;
  std::optional<std::string> Rule;  // under the statute: the rule of a sale today
};

struct Harvestable {
  std::string Account;
  std::string TaxCategory;
  double TotalUnits = 0;
  double HarvestableUnits = 0;
  double UnrealizedGain = 0;
  double TaxableUnrealizedGain = 0;
  std::vector<reports::HarvestBreakdown> HarvestBreakdown;  // in purchase order
  double CurrentUnitPrice = 0;
  double GrandfatherUnitPrice = 0;  // equity only
  Time CurrentUnitDate;             // zero when there is no price
};

// Under the statute: units of a lot to sell, first in first out, towards
// the year's unused long-term exemption.
struct PlannedSale {
  std::string Account;
  Time PurchaseDate;
  double Units = 0;
  double Gain = 0;  // taxable long-term gain of these units today
  std::string Rule;
};

// A lot that turns long term soon.
struct TurningLot {
  std::string Account;
  Time PurchaseDate;
  double Units = 0;
  Time LongTermOn;  // the first day a sale of it is long term
  double Gain = 0;  // taxable gain at today's price
};

struct HarvestPlan {
  std::string FY;  // this financial year
  double ExemptionLimit = 0;
  double ExemptionUsed = 0;  // by this year's sales so far
  double Losses = 0;         // losses not yet set off that a new gain would absorb first
  double Room = 0;           // unused exemption plus those losses
  double Gain = 0;           // what the planned sales realise
  std::vector<PlannedSale> Sales;
  std::vector<TurningLot> Soon;  // within kSoonDays, soonest first
};

inline constexpr int kSoonDays = 90;

struct Harvest {
  std::map<std::string, Harvestable> ByAccount;
  // Under the statute (`tax_rules: statute`) lots are harvestable when a
  // sale today would be long term, and the answer carries the rules in
  // force and the plan beside "harvestables".
  bool Statute = false;
  double SlabRate = 0;
  HarvestPlan Plan;
};

// Commodities with a harvest period above 0, every Assets account holding
// one. A commodity without any price is a fatal "Price not found <name>".
Harvest GetHarvest(const snapshot::Snapshot& snapshot, const Time& now);
// One account's postings, oldest first; the commodity of its first posting.
Harvestable ComputeHarvestable(const snapshot::Snapshot& snapshot, const std::string& account,
                               const std::vector<Posting>& postings, const Commodity& commodity,
                               const Time& now);

bool WriteJSON(json::Writer& w, const HarvestBreakdown& lot);
bool WriteJSON(json::Writer& w, const Harvestable& harvestable);
bool WriteJSON(json::Writer& w, const HarvestPlan& plan);
bool WriteJSON(json::Writer& w, const Harvest& harvest);

// GET "/api/harvest". A fatal failure of the computation (a commodity without
// prices) answers 500 with {"error": text}; the server keeps serving.

}  // namespace movra::reports
