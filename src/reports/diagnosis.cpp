/*
 * Runs a fixed table of checks over a snapshot's postings and turns what they find into issues for
 * JSON. GetDiagnosis takes the rules in table order, calls each predicate and pairs every message
 * it returns with the rule's template. The predicates keep no state between calls and depend only
 * on the snapshot, so a further check needs just a function and a row in the table. Messages are
 * finished HTML text by the time they leave a predicate.
 */
#include "reports/diagnosis.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstdint>

#include "config/config.h"
#include "service/postings.h"
#include "service/price.h"

namespace movra::reports::diagnosis {

bool WriteJSON(json::Writer& w, const Issue& issue) {
  return w.StartObject() && json::Key(w, "level") && json::String(w, issue.Level) &&
         json::Key(w, "summary") && json::String(w, issue.Summary) && json::Key(w, "description") &&
         json::String(w, issue.Description) && json::Key(w, "details") &&
         json::String(w, issue.Details) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<Issue>& issues) {
  // A false return means a write failed partway, so the output is then incomplete JSON.
  if (!(w.StartObject() && json::Key(w, "issues") && w.StartArray())) return false;
  for (const auto& issue : issues)
    if (!WriteJSON(w, issue)) return false;
  return w.EndArray() && w.EndObject();
}

std::string FormatDate(const Time& t) {
  // The month must be 1 to 12, since it indexes this table after subtracting 1.
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{:02} {} {:04}", t.Day(), months[t.Month() - 1], t.Year());
}

// The balance of each asset account after the last posting of each date,
// in query order; the first date it is below -0.01 is reported.
std::vector<std::string> RuleAssetRegisterNonNegative(const snapshot::Snapshot& snapshot) {
  const auto& postings = snapshot.postings->postings;
  constexpr size_t none = SIZE_MAX;
  size_t accounts = snapshot.postings->accounts.size();
  // These vectors are indexed by the snapshot's account number. `last` holds the latest posting
  // seen for an account and `negative` the posting whose date gets reported, with `none` for not
  // yet.
  std::vector<double> sum(accounts, 0);
  std::vector<size_t> last(accounts, none), negative(accounts, none);
  // Judges a balance only once a date is complete: +100, -150 and +60 on one date settle at 10 and
  // raise nothing, although the sum passed through -50. Once `negative` is set, later dates can't
  // replace it.
  auto settle = [&](uint32_t a) {
    if (last[a] != none && negative[a] == none && sum[a] < -0.01) negative[a] = last[a];
  };
  for (uint32_t i : service::UnderPrefix(*snapshot.postings, "Assets:")) {
    const Posting& p = postings[i];
    uint32_t a = snapshot.postings->accountOf[i];
    // This must come before the addition below, while the sum still ends with the account's
    // previous date.
    if (last[a] != none && !(postings[last[a]].Date == p.Date)) settle(a);
    sum[a] += p.Quantity;
    last[a] = i;
  }
  std::vector<std::string> messages;
  for (uint32_t a = 0; a < accounts; ++a) {
    // An account's final date has no later posting to settle it, so it is settled here. Accounts
    // without a posting under the prefix still have `last` at `none` and are skipped.
    settle(a);
    if (negative[a] != none)
      messages.push_back(fmt::sprintf("<b>%s</b> account went negative on %s",
                                      snapshot.postings->accounts[a],
                                      FormatDate(postings[negative[a]].Date)));
  }
  return messages;
}

// One message for each posting under the prefix whose amount holds.
template <class Holds>
std::vector<std::string> amountsUnder(const snapshot::Snapshot& snapshot, std::string_view prefix,
                                      Holds holds, const char* format) {
  std::vector<std::string> messages;
  for (uint32_t i : service::UnderPrefix(*snapshot.postings, prefix)) {
    const Posting& p = snapshot.postings->postings[i];
    // The format must take a floating-point amount, then the account, then the date, in that
    // order.
    if (holds(p.Amount))
      messages.push_back(fmt::sprintf(format, p.Amount, p.Account, FormatDate(p.Date)));
  }
  return messages;
}

std::vector<std::string> RuleNonCreditAccount(const snapshot::Snapshot& snapshot) {
  // The bound is strict, so an amount of exactly 0.01 passes.
  return amountsUnder(
      snapshot, "Income:", [](double amount) { return amount > 0.01; },
      "<b>%.4f</b> got credited to <b>%s</b> on %s");
}

std::vector<std::string> RuleNonDebitAccount(const snapshot::Snapshot& snapshot) {
  return amountsUnder(
      snapshot, "Expenses:", [](double amount) { return amount < -0.01; },
      "<b>%.4f</b> got debited from <b>%s</b> on %s");
}

std::vector<std::string> RuleJournalPriceMismatch(const snapshot::Snapshot& snapshot) {
  std::vector<std::string> messages;
  std::string currency = snapshot.config.DefaultCurrency();
  const auto& postings = snapshot.postings->postings;
  // Postings in the default currency are left out, as they have no unit price to compare.
  std::vector<uint32_t> priced;
  for (uint32_t i = 0; i < postings.size(); ++i)
    if (snapshot.postings->commodities[snapshot.postings->commodityOf[i]] != currency)
      priced.push_back(i);
  service::ForEachDescending(postings, priced, [&](size_t i) {
    const Posting& p = postings[i];
    // The signs cancel, so buying 10 for 1000 and selling -10 for -1000 both give 100. Against a
    // known price of 100, a journal price of 100.00005 passes and 100.0002 is reported.
    double journalPrice = p.Amount / p.Quantity;
    Price known = service::GetUnitPrice(*snapshot.postings->prices, p.Commodity, p.Date);
    if (known.Date.IsZero()) {
      // Before the commodity's first price nothing is known to compare with,
      // which is no price of 0 on the first day of year 1.
      const auto& prices = snapshot.postings->prices->Find(p.Commodity)->Ascending();
      std::string first = prices.empty() ? std::string("none is known at all")
                                         : "the first is of " + FormatDate(prices.front().Date);
      messages.push_back(
          fmt::sprintf("%s\t%s\t%.4f @ <b>%.4f</b> %s <br />has no price to compare with: no "
                       "price was known on that day (%s)",
                       FormatDate(p.Date), p.Account, p.Quantity, journalPrice, currency, first));
    } else if (std::abs(known.Value - journalPrice) >= 0.0001)
      messages.push_back(fmt::sprintf(
          "%s\t%s\t%.4f @ <b>%.4f</b> %s <br />doesn't match the price %s <b>%.4f</b> fetched "
          "from external system",
          FormatDate(p.Date), p.Account, p.Quantity, journalPrice, currency, FormatDate(known.Date),
          known.Value));
  });
  return messages;
}

const std::vector<Rule>& Rules() {
  // Built on the first call and shared by later ones, so the returned reference stays valid.
  static const std::vector<Rule> rules{
      {{"danger", "Negative Balance",
        "The running balance of an <b>asset</b> account is not supposed to go negative at any "
        "time. This issue typically happens due to incorrect transaction entries.",
        ""},
       RuleAssetRegisterNonNegative},
      {{"danger", "Credit Entry", "Income account should never have credit entry.", ""},
       RuleNonCreditAccount},
      {{"danger", "Debit Entry", "Expense Account should never have debit entry.", ""},
       RuleNonDebitAccount},
      {{"warning", "Unit Price Mismatch",
        "Unit price used in the journal doesn't match the price fetched from external system.", ""},
       RuleJournalPriceMismatch},
  };
  return rules;
}

std::vector<Issue> GetDiagnosis(const snapshot::Snapshot& snapshot, const Time&) {
  std::vector<Issue> issues;
  for (const auto& rule : Rules()) {
    for (auto& message : rule.Predicate(snapshot)) {
      // The template is copied because the table is shared; two messages from one rule give two
      // issues that differ only in Details.
      Issue issue = rule.Template;
      issue.Details = std::move(message);
      issues.push_back(std::move(issue));
    }
  }
  return issues;
}

}  // namespace movra::reports::diagnosis

namespace movra::reports {}  // namespace movra::reports
