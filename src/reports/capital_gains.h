// Realised capital gains: every sale of mutual-fund units paired first in
// first out with the purchase lots it used up, taxed pair by pair, and
// totalled per account and financial year (GET "/api/capital_gains").
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/commodity/commodity.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "tax/statute.h"
#include "utils/time.h"

namespace movra::reports {

// One sale matched with one purchase lot.
struct PostingPair {
  Posting Purchase;  // the lot, with the matched units and their cost
  Posting Sell;      // the sale, with the matched units (negative) and their proceeds
  double Gain = 0;
  double TaxableGain = 0;
  double ShortTermTax = 0;
  double LongTermTax = 0;
  // Under the statute: the ID of the pair's rule ("" for a sale the table
  // does not cover) and its rate; absent under the flat rules.
  std::optional<std::string> Rule;
  double Rate = 0;
};

// One account in one financial year.
struct FYCapitalGain {
  double Gain = 0;
  double TaxableGain = 0;
  double ShortTermTax = 0;
  double LongTermTax = 0;
  double Units = 0;                       // all units sold, matched or not
  double PurchasePrice = 0;               // cost of the matched units
  double SellPrice = 0;                   // proceeds of all sales
  std::vector<PostingPair> PostingPairs;  // null in JSON when empty
};

struct CapitalGain {
  std::string Account;
  std::string TaxCategory;
  std::map<std::string, FYCapitalGain> FY;  // by FY label of the sale, e.g. 2023-24
};

struct CapitalGains {
  std::map<std::string, CapitalGain> ByAccount;
  // Under the statute (`tax_rules: statute`) the years of all accounts
  // together, set-off and exemption applied; the answer then carries the
  // rules in force and the years beside "capital_gains".
  bool Statute = false;
  double SlabRate = 0;
  std::map<std::string, tax::YearTax> Years;  // by FY label
};

// Mutual funds with tax category "equity" or "debt", every Assets account
// holding one of them.
// The postings under Assets: of the configured commodities that keep
// selects, by account, in query order, each account with its commodity (an
// account holds one). None when keep selects no commodity at all.
struct HeldAccount {
  Commodity Held;
  std::vector<Posting> Postings;
};
std::optional<std::map<std::string, HeldAccount>> HeldByAccount(
    const snapshot::Snapshot& snapshot, const std::function<bool(const Commodity&)>& keep);

CapitalGains GetCapitalGains(const snapshot::Snapshot& snapshot, const Time& now);
// One account's postings, oldest first; the commodity of its first posting.
CapitalGain ComputeCapitalGains(const snapshot::Snapshot& snapshot, const std::string& account,
                                const std::vector<Posting>& postings, const Commodity& commodity);
// The same under the statute's rules, with the slab rate as a fraction.
CapitalGain ComputeStatuteCapitalGains(const snapshot::Snapshot& snapshot,
                                       const std::string& account,
                                       const std::vector<Posting>& postings,
                                       const Commodity& commodity, double slabRate);

// The rules in force under the statute, as the answers of the tax routes
// carry them under "rules".
bool WriteRulesJSON(json::Writer& w, double slabRate);
bool WriteJSON(json::Writer& w, const tax::YearTax& year);

bool WriteJSON(json::Writer& w, const PostingPair& pair);
bool WriteJSON(json::Writer& w, const FYCapitalGain& gain);
bool WriteJSON(json::Writer& w, const CapitalGain& gain);
bool WriteJSON(json::Writer& w, const CapitalGains& gains);

}  // namespace movra::reports
