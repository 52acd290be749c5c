/*
 * Picks the income and tax postings out of the ordered table in one pass, then deals them into
 * months and financial years. The three builders walk their lists with an index that only moves
 * forward, so the lists must be sorted by date. Periods without postings still get an entry, and
 * the last period is the one that began before now. The writers mirror the result types and give
 * up at the first failed write.
 */
#include "reports/income.h"

#include "reports/postings.h"
#include "service/postings.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

// Moves the postings at the front of list[next...] dated on or before end.
void takeUntil(const std::vector<Posting>& list, size_t& next, const Time& end,
               std::vector<Posting>& into) {
  while (next < list.size() && list[next].Date <= end) into.push_back(list[next++]);
}

bool writeDate(json::Writer& w, const char* key, const Time& t) {
  return json::Key(w, key) && json::Time(w, t);
}

// WriteJSON is chosen by the element type; an empty list comes out as an empty array.
template <class T>
bool writeArray(json::Writer& w, const char* key, const std::vector<T>& items) {
  if (!(json::Key(w, key) && w.StartArray())) return false;
  for (const auto& item : items)
    if (!WriteJSON(w, item)) return false;
  return w.EndArray();
}

}  // namespace

IncomeResponse GetIncome(const snapshot::Snapshot& snapshot, const Time& now) {
  IncomeResponse result;
  // An empty table has no first posting and gives empty lists.
  auto start = FirstPostingDate(snapshot);
  if (!start) return result;
  std::vector<Posting> incomes, taxes;
  // The filter admits just these two kinds, so a posting that is not income must be tax in the
  // line below. Both lists keep the table's date order, which the builders depend on.
  for (auto& p : SnapshotInOrder(snapshot, [](const Posting& p) {
         return service::AccountLikePrefix(p.Account, "Income:") ||
                service::AccountLikeEqual(p.Account, "Expenses:Tax");
       }))
    (service::AccountLikePrefix(p.Account, "Income:") ? incomes : taxes).push_back(std::move(p));
  result.IncomeTimeline = ComputeIncomeTimeline(incomes, now);
  result.TaxTimeline = ComputeTaxTimeline(taxes, now);
  // The cards begin with the first posting of any account, so a year before the first income or
  // tax gets a card of zeros.
  result.YearlyCards = ComputeIncomeYearlyCard(*start, taxes, incomes, now);
  return result;
}

std::vector<Income> ComputeIncomeTimeline(const std::vector<Posting>& incomes, const Time& now) {
  std::vector<Income> timeline;
  if (incomes.empty()) return timeline;
  size_t next = 0;
  // With a first income on 17 January 2024 and now on 5 March 2024 this gives January, February
  // and March, February with an empty list if nothing came in. Postings after the last month are
  // left out.
  for (Time month = utils::BeginningOfMonth(incomes.front().Date); month < now;
       month = month.AddDate(0, 1, 0)) {
    Income income{month, {}};
    // Testing the upper end is enough, because the postings of earlier months have already been
    // taken.
    takeUntil(incomes, next, utils::EndOfMonth(month), income.Postings);
    timeline.push_back(std::move(income));
  }
  return timeline;
}

std::vector<Tax> ComputeTaxTimeline(const std::vector<Posting>& taxes, const Time& now) {
  std::vector<Tax> timeline;
  if (taxes.empty()) return timeline;
  size_t next = 0;
  // A first tax posting on 10 February 2024 starts the series at 1 April 2023, the beginning of
  // its financial year.
  for (Time year = utils::BeginningOfFinancialYear(taxes.front().Date); year < now;
       year = year.AddDate(1, 0, 0)) {
    Tax tax{year, utils::EndOfFinancialYear(year), {}};
    takeUntil(taxes, next, tax.EndDate, tax.Postings);
    timeline.push_back(std::move(tax));
  }
  return timeline;
}

std::vector<IncomeYearlyCard> ComputeIncomeYearlyCard(const Time& start,
                                                      const std::vector<Posting>& taxes,
                                                      const std::vector<Posting>& incomes,
                                                      const Time& now) {
  std::vector<IncomeYearlyCard> cards;
  // Both indexes live across the years. Each loop stops at the first posting outside its year, so
  // `start` must not lie in a later year than the first posting of either list: that posting would
  // hold up the ones behind it.
  size_t nextTax = 0, nextIncome = 0;
  for (Time year = utils::BeginningOfFinancialYear(start); year < now;
       year = year.AddDate(1, 0, 0)) {
    IncomeYearlyCard card;
    card.StartDate = year;
    card.EndDate = utils::EndOfFinancialYear(year);
    for (; nextTax < taxes.size() && utils::IsWithDate(taxes[nextTax].Date, year, card.EndDate);
         ++nextTax)
      card.NetTax += taxes[nextTax].Amount;
    double sum = 0;
    for (; nextIncome < incomes.size() &&
           utils::IsWithDate(incomes[nextIncome].Date, year, card.EndDate);
         ++nextIncome) {
      card.Postings.push_back(incomes[nextIncome]);
      sum += incomes[nextIncome].Amount;
    }
    // Income postings are negative, hence the sign. A salary of -1,000,000 with 150,000 of tax
    // gives a gross income of 1,000,000 and a net income of 850,000.
    card.GrossIncome = -sum;
    card.NetIncome = card.GrossIncome - card.NetTax;
    cards.push_back(std::move(card));
  }
  return cards;
}

bool WriteJSON(json::Writer& w, const Income& income) {
  return w.StartObject() && writeDate(w, "date", income.Date) && json::Key(w, "postings") &&
         model::posting::WriteJSON(w, income.Postings) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Tax& tax) {
  return w.StartObject() && writeDate(w, "start_date", tax.StartDate) &&
         writeDate(w, "end_date", tax.EndDate) && json::Key(w, "postings") &&
         model::posting::WriteJSON(w, tax.Postings) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const IncomeYearlyCard& c) {
  return w.StartObject() && writeDate(w, "start_date", c.StartDate) &&
         writeDate(w, "end_date", c.EndDate) && json::Key(w, "postings") &&
         model::posting::WriteJSON(w, c.Postings) && json::Key(w, "gross_income") &&
         w.Double(c.GrossIncome) && json::Key(w, "net_tax") && w.Double(c.NetTax) &&
         json::Key(w, "net_income") && w.Double(c.NetIncome) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const IncomeResponse& income) {
  return w.StartObject() && writeArray(w, "income_timeline", income.IncomeTimeline) &&
         writeArray(w, "tax_timeline", income.TaxTimeline) &&
         writeArray(w, "yearly_cards", income.YearlyCards) && w.EndObject();
}

}  // namespace movra::reports
