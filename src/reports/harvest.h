// Tax harvesting: the lots still held in every account whose commodity has a
// harvest period, and which of them have been held longer than that period,
// with their gain at today's price and the part of it that would be taxed
// (GET "/api/harvest").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/commodity/commodity.h"
#include "model/posting/posting.h"
#include "utils/time.h"

namespace movra::store {
class Store;
}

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

struct Harvest {
  std::map<std::string, Harvestable> ByAccount;
};

// Commodities with a harvest period above 0, every Assets account holding
// one. A commodity without any price is a fatal "Price not found <name>".
Harvest GetHarvest(store::Store& store, const Time& now);
// One account's postings, oldest first; the commodity of its first posting.
Harvestable computeHarvestable(store::Store& store, const std::string& account,
                               const std::vector<Posting>& postings, const Commodity& commodity,
                               const Time& now);

bool WriteJSON(json::Writer& w, const HarvestBreakdown& lot);
bool WriteJSON(json::Writer& w, const Harvestable& harvestable);
bool WriteJSON(json::Writer& w, const Harvest& harvest);

// GET "/api/harvest". A fatal failure of the computation (a commodity without
// prices) answers 500 with {"error": text}; the server keeps serving.

}  // namespace movra::reports
