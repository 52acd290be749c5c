/*
 * Builds the retirement report from one snapshot and writes it as JSON. GetRetirementProgress
 * selects the savings postings with the configured globs, prices them at now, then derives the
 * total and the daily timeline from that same list. The yearly expense comes from the
 * configuration or, failing that, from CalculateAverageExpense. WriteJSON only reads the finished
 * result.
 */
#include "reports/retirement/progress.h"

#include "accounting/accounting.h"
#include "config/config.h"
#include "json/point.h"
#include "service/daily.h"
#include "service/postings.h"
#include "service/price.h"
#include "utils/calendar.h"

namespace movra::reports::retirement {
namespace {

// The running balance of the savings, postings sorted by date: each day
// values everything dated on or before it at that day's prices.
std::vector<accounting::Point> savingsTimeline(const service::PriceCache& prices,
                                               const std::vector<Posting>& savings,
                                               const Time& now) {
  std::vector<accounting::Point> points;
  if (savings.empty()) return points;
  service::DailyValuation holdings(prices);
  // The cursor and the holdings outlive each day, so a posting is added once and later days only
  // revalue it. A posting dated earlier than its predecessor would be added late.
  size_t cursor = 0;
  // Days without postings get a point too, as prices may move. If the first posting is dated at or
  // after now, the result is empty.
  for (Time day = savings.front().Date; day < now; day = day.AddDate(0, 0, 1)) {
    for (; cursor < savings.size() && savings[cursor].Date <= day; ++cursor)
      holdings.Add(savings[cursor]);
    points.push_back({day, holdings.Value(day)});
  }
  return points;
}

}  // namespace

RetirementConfig LoadConfig(const config::Config& settings) {
  return settings.RetirementSettings();
}

double CalculateAverageExpense(const snapshot::Snapshot& snapshot, const RetirementConfig& config,
                               const Time& now) {
  Time end = utils::BeginningOfMonth(now);
  // With now at 15 May 2024, the window runs from 1 May 2022 up to, but excluding, 1 May 2024.
  Time start = end.AddDate(-2, 0, 0);
  std::vector<Posting> window;
  // The 24 whole months before this one: the first day of this month is not
  // theirs, or a monthly expense paid on the 1st would count 25 times.
  for (const auto& p : snapshot.postings->postings)
    if (start <= p.Date && p.Date < end && service::AccountLikePrefix(p.Account, "Expenses:"))
      window.push_back(p);
  std::vector<Posting> expenses = accounting::FilterByGlobPerAccount(window, config.Expenses);
  double sum = 0;
  for (const auto& p : expenses) sum += p.Amount;
  // The sum spans two years, so half is one year's worth. The divisor is fixed: a journal with
  // only six months of expenses totalling 3000 gives 1500.
  return sum * 0.5;
}

RetirementProgress GetRetirementProgress(const snapshot::Snapshot& snapshot, const Time& now) {
  RetirementConfig config = LoadConfig(snapshot.config);
  std::vector<Posting> savings = accounting::FilterByGlobPerAccount(
      service::SelectLikePrefix(snapshot.postings->postings, "Assets:"), config.Savings);
  // Prices go into this function's own copies, leaving the snapshot's postings unchanged.
  for (auto& p : savings)
    p.MarketAmount = service::GetMarketPrice(*snapshot.postings->prices, p, now);

  RetirementProgress progress;
  progress.SavingsTotal = accounting::CurrentBalance(savings);
  progress.SavingsTimeline = savingsTimeline(*snapshot.postings->prices, savings, now);
  progress.SWR = config.SWR;
  // A configured value of zero or less selects the estimate.
  progress.YearlyExpense = config.YearlyExpenses > 0
                               ? config.YearlyExpenses
                               : CalculateAverageExpense(snapshot, config, now);
  return progress;
}

bool WriteJSON(json::Writer& w, const RetirementProgress& progress) {
  if (!w.StartObject() || !json::Key(w, "savings_timeline")) return false;
  if (progress.SavingsTimeline.empty()) {
    if (!w.Null()) return false;
  } else {
    json::PointWriter points;
    if (!w.StartArray()) return false;
    for (const auto& p : progress.SavingsTimeline)
      if (!points.Write(w, p.Date, {{"value", p.Value}})) return false;
    if (!w.EndArray()) return false;
  }
  return json::Key(w, "savings_total") && w.Double(progress.SavingsTotal) && json::Key(w, "swr") &&
         w.Double(progress.SWR) && json::Key(w, "yearly_expense") &&
         w.Double(progress.YearlyExpense) && w.EndObject();
}

}  // namespace movra::reports::retirement

namespace movra::reports {}  // namespace movra::reports
