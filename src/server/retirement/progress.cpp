/*
 * Works out the state of the retirement savings and serves it as JSON. GetRetirementProgress reads
 * the configuration, selects the savings postings by glob, prices them and derives the total and
 * the timeline from them. The yearly expense comes from the configuration or, failing that, from
 * calculateAverageExpense. The route holds a ReadGuard for the computation and lets it go before
 * Reply writes.
 */
#include "server/retirement/progress.h"

#include "config/config.h"
#include "server/api.h"
#include "service/postings.h"
#include "service/price.h"
#include "utils/calendar.h"

namespace movra::server::retirement {
namespace {

// A value that does not decode as a number keeps the default, like a
// missing key.
double numberOr(const YAML::Node& entry, std::string_view key, double fallback) {
  YAML::Node v = config::Field(entry, key);
  if (!v.IsDefined() || !v.IsScalar()) return fallback;
  try {
    return v.as<double>();
  } catch (const YAML::Exception&) {
    return fallback;
  }
}

void patternsOr(const YAML::Node& entry, std::string_view key, std::vector<std::string>& out) {
  std::vector<std::string> patterns = config::FieldStrings(entry, key);
  if (!patterns.empty()) out = std::move(patterns);
}

}  // namespace

RetirementConfig LoadConfig() {
  RetirementConfig config;
  YAML::Node entry = config::Get("retirement");
  // Written as a mapping; a list holding one mapping is read the same way.
  if (entry.IsSequence() && entry.size() > 0) entry = entry[0];
  // A missing entry, a plain value or an empty list leaves all the defaults in place.
  if (!entry.IsMap()) return config;
  config.SWR = numberOr(entry, "swr", config.SWR);
  config.YearlyExpenses = numberOr(entry, "yearly_expenses", config.YearlyExpenses);
  patternsOr(entry, "expenses", config.Expenses);
  patternsOr(entry, "savings", config.Savings);
  return config;
}

double calculateAverageExpense(db::Database& db, const RetirementConfig& config, const Time& now) {
  // For 15 June 2024 the window runs from 1 June 2022 to 1 June 2024, so the running month does
  // not pull the average down.
  Time end = utils::BeginningOfMonth(now);
  Time start = end.AddDate(-2, 0, 0);
  auto snapshot = service::LoadPostingSnapshot(db);
  std::vector<Posting> window;
  for (const auto& p : snapshot->postings)
    if (utils::IsWithDate(p.Date, start, end) && service::AccountLikePrefix(p.Account, "Expenses:"))
      window.push_back(p);
  std::vector<Posting> expenses = service::FilterByGlobPerAccount(window, config.Expenses);
  double sum = 0;
  for (const auto& p : expenses) sum += p.Amount;
  // The window spans two years, so expenses of 840000 become 420000 a year.
  return sum * 0.5;
}

RetirementProgress GetRetirementProgress(db::Database& db) {
  RetirementConfig config = LoadConfig();
  Time now = Time::Now();
  auto snapshot = service::LoadPostingSnapshot(db);
  std::vector<Posting> savings = service::FilterByGlobPerAccount(
      service::SelectLikePrefix(snapshot->postings, "Assets:"), config.Savings);
  // The prices come from the snapshot that supplied the postings, so both belong to one load. This
  // must precede the balances below, which are to show market value.
  for (auto& p : savings) p.MarketAmount = service::GetMarketPrice(*snapshot->prices, p, now);

  RetirementProgress progress;
  progress.SavingsTotal = accounting::CurrentBalance(savings);
  progress.SavingsTimeline = accounting::RunningBalance(db, savings);
  progress.SWR = config.SWR;
  // calculateAverageExpense loads the snapshot again; the guard the route holds keeps a sync from
  // falling between the two loads.
  progress.YearlyExpense =
      config.YearlyExpenses > 0 ? config.YearlyExpenses : calculateAverageExpense(db, config, now);
  return progress;
}

bool WriteJSON(json::Writer& w, const RetirementProgress& progress) {
  if (!w.StartObject() || !json::Key(w, "savings_timeline")) return false;
  bool timeline = progress.SavingsTimeline.empty()
                      ? w.Null()
                      : accounting::WriteJSON(w, progress.SavingsTimeline);
  return timeline && json::Key(w, "savings_total") && w.Double(progress.SavingsTotal) &&
         json::Key(w, "swr") && w.Double(progress.SWR) && json::Key(w, "yearly_expense") &&
         w.Double(progress.YearlyExpense) && w.EndObject();
}

}  // namespace movra::server::retirement

namespace movra::server {

void RegisterRetirementRoutes(httplib::Server& srv, db::DB db) {
  srv.Get("/api/retirement/progress", [db](const httplib::Request&, httplib::Response& res) {
    auto result = [&] {
      ReadGuard guard;
      return retirement::GetRetirementProgress(*db);
    }();
    Reply(res, [&](json::Writer& w) { return retirement::WriteJSON(w, result); });
  });
}

}  // namespace movra::server
