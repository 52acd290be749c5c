// The investment report: every posting that moves money into or out of
// investments, and one card per financial year that sets the year's net
// investment against its income, tax and expenses.
#pragma once

#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

struct InvestmentYearlyCard {
  Time StartDate;                 // 1 April
  Time EndDate;                   // 31 March
  std::vector<Posting> Postings;  // the year's investment postings
  double GrossSalaryIncome = 0;
  double GrossOtherIncome = 0;
  double NetTax = 0;
  double NetIncome = 0;
  double NetInvestment = 0;
  double NetExpense = 0;
  double SavingsRate = 0;  // percent of net income; 0 without net income
};

struct InvestmentResponse {
  std::vector<Posting> Assets;                    // by date, then amount descending
  std::vector<InvestmentYearlyCard> YearlyCards;  // oldest year first
};

// Investments are asset postings other than Assets:Checking in transactions
// without a liability posting, and every posting that pays into a liability.
InvestmentResponse GetInvestment(const snapshot::Snapshot& snapshot, const Time& now);

// One card per financial year from the year of `start` up to the one holding
// `now`; none when there is no investment posting. The lists are by date.
std::vector<InvestmentYearlyCard> ComputeInvestmentYearlyCard(
    const Time& start, const std::vector<Posting>& assets,
    const std::vector<const Posting*>& expenses, const std::vector<const Posting*>& incomes,
    const Time& now);

bool WriteJSON(json::Writer& w, const InvestmentYearlyCard& card);
bool WriteJSON(json::Writer& w, const InvestmentResponse& investment);

}  // namespace movra::reports
