/*
 * Sorts the postings into investments, incomes and expenses, then sums them into one card per
 * financial year. Selection takes two passes over the same ordered list, the first to learn which
 * transactions touch a liability. The yearly sums advance one index per list, so the date order of
 * the table has to survive the selection, as it does by appending.
 */
#include "reports/investment.h"

#include <string>
#include <unordered_set>

#include "reports/postings.h"
#include "service/postings.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

// The postings at the front of list[next...] that fall within [start, end].
const Posting& postingOf(const Posting& p) { return p; }
// Lets takeWithin walk a list of postings and a list of pointers with the same code.
const Posting& postingOf(const Posting* p) { return *p; }

// The index stops at the first posting outside the range, on either side. A posting dated before
// `start` would therefore block the rest of its list, so callers begin with the earliest year and
// skip none.
template <class List, class Fn>
void takeWithin(const List& list, size_t& next, const Time& start, const Time& end, Fn&& take) {
  while (next < list.size() && utils::IsWithDate(postingOf(list[next]).Date, start, end))
    take(postingOf(list[next++]));
}

}  // namespace

InvestmentResponse GetInvestment(const snapshot::Snapshot& snapshot, const Time& now) {
  // One reading of the table, selected in memory as the posting queries
  // would: investments are (account like 'Assets:%' and account not like
  // 'Assets:Checking' and the transaction has no posting like
  // 'Liabilities:%') or (account like 'Liabilities:%' and amount > 0).
  auto ordered = AllInOrder(snapshot);
  const std::vector<Posting>& all = *ordered;
  InvestmentResponse result;
  if (all.empty()) return result;
  const Time start = all.front().Date;
  // Has to be complete before the selection, since a transaction's liability posting may come
  // after its asset posting.
  std::unordered_set<std::string> withLiability;
  for (const auto& p : all)
    if (service::AccountLikePrefix(p.Account, "Liabilities:"))
      withLiability.insert(p.TransactionID);
  // Only summed: pointers into the list, not copies of most of it.
  std::vector<const Posting*> incomes, expenses;
  for (const auto& p : all) {
    bool liability = service::AccountLikePrefix(p.Account, "Liabilities:");
    // A purchase of 500 with 400 borrowed has a liability posting, so its asset posting is left
    // out; a later repayment of 50 on the loan is positive and counts as an investment.
    if ((liability && p.Amount > 0) || (service::AccountLikePrefix(p.Account, "Assets:") &&
                                        !service::AccountLikeEqual(p.Account, "Assets:Checking") &&
                                        !withLiability.contains(p.TransactionID))) {
      result.Assets.push_back(p);
    } else if (service::AccountLikePrefix(p.Account, "Income:")) {
      incomes.push_back(&p);
    } else if (service::AccountLikePrefix(p.Account, "Expenses:")) {
      expenses.push_back(&p);
    }
  }
  // The expense and income pointers lead into `ordered`, which must outlive this call; the answer
  // itself holds copies.
  result.YearlyCards = ComputeInvestmentYearlyCard(start, result.Assets, expenses, incomes, now);
  return result;
}

std::vector<InvestmentYearlyCard> ComputeInvestmentYearlyCard(
    const Time& start, const std::vector<Posting>& assets,
    const std::vector<const Posting*>& expenses, const std::vector<const Posting*>& incomes,
    const Time& now) {
  std::vector<InvestmentYearlyCard> cards;
  // Without investments there are no cards, even if there is income or expense.
  if (assets.empty()) return cards;
  size_t nextAsset = 0, nextExpense = 0, nextIncome = 0;
  for (Time yearStart = utils::BeginningOfFinancialYear(start); yearStart < now;
       yearStart = yearStart.AddDate(1, 0, 0)) {
    InvestmentYearlyCard card;
    card.StartDate = yearStart;
    card.EndDate = utils::EndOfFinancialYear(yearStart);
    takeWithin(assets, nextAsset, card.StartDate, card.EndDate, [&](const Posting& p) {
      card.Postings.push_back(p);
      card.NetInvestment += p.Amount;
    });
    // The match is exact, so an account below Expenses:Tax adds to NetExpense instead.
    takeWithin(expenses, nextExpense, card.StartDate, card.EndDate, [&](const Posting& p) {
      (p.Account == "Expenses:Tax" ? card.NetTax : card.NetExpense) += p.Amount;
    });
    // Income is negative in the postings and is turned positive here. The prefix has no closing
    // colon, so any account name that begins this way counts as salary.
    takeWithin(incomes, nextIncome, card.StartDate, card.EndDate, [&](const Posting& p) {
      (p.Account.starts_with("Income:Salary") ? card.GrossSalaryIncome : card.GrossOtherIncome) +=
          -p.Amount;
    });
    card.NetIncome = card.GrossSalaryIncome + card.GrossOtherIncome - card.NetTax;
    // A salary of 900, other income of 100 and tax of 200 leave 800; investing 200 of it gives a
    // rate of 25. Expenses play no part, and a net income of 0 gives 0 instead of a division by
    // zero.
    card.SavingsRate = card.NetIncome != 0 ? card.NetInvestment / card.NetIncome * 100 : 0;
    cards.push_back(std::move(card));
  }
  return cards;
}

bool WriteJSON(json::Writer& w, const InvestmentYearlyCard& c) {
  return w.StartObject() && json::Key(w, "start_date") && json::Time(w, c.StartDate) &&
         json::Key(w, "end_date") && json::Time(w, c.EndDate) && json::Key(w, "postings") &&
         model::posting::WriteJSON(w, c.Postings) && json::Key(w, "gross_salary_income") &&
         w.Double(c.GrossSalaryIncome) && json::Key(w, "gross_other_income") &&
         w.Double(c.GrossOtherIncome) && json::Key(w, "net_tax") && w.Double(c.NetTax) &&
         json::Key(w, "net_income") && w.Double(c.NetIncome) && json::Key(w, "net_investment") &&
         w.Double(c.NetInvestment) && json::Key(w, "net_expense") && w.Double(c.NetExpense) &&
         json::Key(w, "savings_rate") && w.Double(c.SavingsRate) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const InvestmentResponse& investment) {
  if (!(w.StartObject() && json::Key(w, "assets") &&
        model::posting::WriteJSON(w, investment.Assets) && json::Key(w, "yearly_cards") &&
        w.StartArray()))
    return false;
  for (const auto& card : investment.YearlyCards)
    if (!WriteJSON(w, card)) return false;
  return w.EndArray() && w.EndObject();
}

}  // namespace movra::reports
