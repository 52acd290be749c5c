// The doctor: fixed rules over the postings that point at suspicious journal
// entries. Nothing is stored; the rules run on every request.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "json/json.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::diagnosis {

struct Issue {
  std::string Level;  // "danger" or "warning"
  std::string Summary;
  std::string Description;  // may hold HTML markup
  std::string Details;      // one message of the rule's predicate, with HTML markup
};

bool WriteJSON(json::Writer& w, const Issue& issue);

struct Rule {
  Issue Template;  // Details empty
  std::function<std::vector<std::string>(const snapshot::Snapshot&)> Predicate;
};

// The rules in the order their issues are listed.
const std::vector<Rule>& Rules();

// One issue per message of every rule, rules in table order.
std::vector<Issue> GetDiagnosis(const snapshot::Snapshot& snapshot, const Time& now);

// {"issues": [...]}
bool WriteJSON(json::Writer& w, const std::vector<Issue>& issues);

// The date form of the messages: 05 Apr 2023, in the time's own zone.
std::string FormatDate(const Time& t);

std::vector<std::string> RuleAssetRegisterNonNegative(const snapshot::Snapshot& snapshot);
std::vector<std::string> RuleNonCreditAccount(const snapshot::Snapshot& snapshot);
std::vector<std::string> RuleNonDebitAccount(const snapshot::Snapshot& snapshot);
std::vector<std::string> RuleJournalPriceMismatch(const snapshot::Snapshot& snapshot);

}  // namespace movra::reports::diagnosis
