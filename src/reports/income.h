// The income report: income postings by month, income-tax postings by
// financial year, and one card per financial year with gross income, tax and
// net income.
#pragma once

#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// One calendar month of income.
struct Income {
  Time Date;  // first day of the month
  std::vector<Posting> Postings;
};

// One financial year of income tax.
struct Tax {
  Time StartDate;  // 1 April
  Time EndDate;    // 31 March
  std::vector<Posting> Postings;
};

struct IncomeYearlyCard {
  Time StartDate;
  Time EndDate;
  std::vector<Posting> Postings;  // the year's income postings
  double GrossIncome = 0;
  double NetTax = 0;
  double NetIncome = 0;
};

struct IncomeResponse {
  std::vector<Income> IncomeTimeline;
  std::vector<Tax> TaxTimeline;
  std::vector<IncomeYearlyCard> YearlyCards;
};

// Income is every Income:% posting, tax every posting to Expenses:Tax itself.
// An empty postings table gives three empty lists.
IncomeResponse GetIncome(const snapshot::Snapshot& snapshot, const Time& now);

// Each takes its lists by date and covers every period from the first one up
// to the one holding `now`.
std::vector<Income> ComputeIncomeTimeline(const std::vector<Posting>& incomes, const Time& now);
std::vector<Tax> ComputeTaxTimeline(const std::vector<Posting>& taxes, const Time& now);
std::vector<IncomeYearlyCard> ComputeIncomeYearlyCard(const Time& start,
                                                      const std::vector<Posting>& taxes,
                                                      const std::vector<Posting>& incomes,
                                                      const Time& now);

bool WriteJSON(json::Writer& w, const Income& income);
bool WriteJSON(json::Writer& w, const Tax& tax);
bool WriteJSON(json::Writer& w, const IncomeYearlyCard& card);
bool WriteJSON(json::Writer& w, const IncomeResponse& income);

}  // namespace movra::reports
