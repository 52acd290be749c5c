// Journal transactions for the report tests: each leg is one posting in the
// default currency, all legs of a transaction share its ID and date.
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "utils/time.h"

namespace movra::testing {
// Its own inline namespace: the overview fixture of report_fixture.h lives in
// the same namespace, and one test binary must not see two definitions of a name.
inline namespace ledger_legs {

struct Leg {
  std::string account;
  double amount;
};

class Journal {
 public:
  Journal& Add(const Time& date, const std::vector<Leg>& legs, const std::string& payee = "") {
    ++transactions_;
    for (const auto& leg : legs) {
      Posting p;
      p.TransactionID = std::to_string(transactions_ * 3 + 1);
      p.Date = date;
      p.Payee = payee.empty() ? "payee " + std::to_string(transactions_) : payee;
      p.Account = leg.account;
      p.Commodity = "INR";
      p.Quantity = leg.amount;
      p.Amount = leg.amount;
      postings_.push_back(std::move(p));
    }
    return *this;
  }
  std::vector<Posting> postings() const { return postings_; }

 private:
  int transactions_ = 0;
  std::vector<Posting> postings_;
};

inline std::vector<std::string> Accounts(const std::vector<Posting>& postings) {
  std::vector<std::string> out;
  for (const auto& p : postings) out.push_back(p.Account);
  return out;
}

inline std::vector<uint64_t> IDs(const std::vector<Posting>& postings) {
  std::vector<uint64_t> out;
  for (const auto& p : postings) out.push_back(p.ID);
  return out;
}

// The JSON text of a value that has a WriteJSON; fails the test when the
// writer refuses it.
template <class T>
std::string ToJSON(const T& value) {
  std::string out;
  bool ok = json::Serialize(out, [&](json::Writer& w) { return WriteJSON(w, value); });
  if (!ok) out.clear();
  return out;
}

inline std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (const auto& m : object.GetObject()) names.emplace_back(m.name.GetString());
  return names;
}

}  // namespace ledger_legs
}  // namespace movra::testing
