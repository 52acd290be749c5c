/*
 * Computes, for each financial year back to the earliest asset posting, the cost of what was still
 * held at its end, by section, and serves it as JSON. GetScheduleAL walks date-ordered postings
 * once, carrying open lots per account from year to year. Postings out of date order take a slower
 * path that filters and matches afresh for each year through entriesOf. The two paths agree only
 * while OpenLots matches lots as the accounting functions do. Section patterns are tied to
 * Sections() by index.
 */
#include "server/schedule_al.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>

#include "accounting/accounting.h"
#include "config/config.h"
#include "query/query.h"
#include "server/api.h"
#include "utils/calendar.h"

namespace movra::server {
namespace {

// The account globs of each section, from the first `schedule_al` entry of
// its code; nullopt for a section without one.
std::vector<std::optional<std::vector<std::string>>> sectionPatterns() {
  // Gets one slot per section, filled or not, because the callers index it with the positions of
  // Sections().
  std::vector<std::optional<std::vector<std::string>>> out;
  YAML::Node list = config::Get("schedule_al");
  for (const auto& section : Sections()) {
    std::optional<std::vector<std::string>> patterns;
    if (list.IsSequence()) {
      for (const auto& entry : list) {
        if (config::FieldString(entry, "code") != section.Code) continue;
        patterns = config::FieldStrings(entry, "accounts");
        break;
      }
    }
    out.push_back(std::move(patterns));
  }
  return out;
}

std::vector<ScheduleALEntry> entriesOf(
    const std::vector<Posting>& postings,
    const std::vector<std::optional<std::vector<std::string>>>& patterns) {
  std::vector<ScheduleALEntry> out;
  for (size_t i = 0; i < Sections().size(); ++i) {
    // A section without patterns still gets an entry, with amount 0, so each year lists the full
    // set.
    double amount = 0;
    if (patterns[i])
      amount = accounting::CostBalance(accounting::FilterByGlob(postings, *patterns[i]));
    out.push_back({Sections()[i], amount});
  }
  return out;
}

// The open lots of one account, matched first in first out exactly as
// accounting::FIFO matches them (by Amount in the default currency, by
// Quantity otherwise), so that a year's sum equals CostBalance of the
// postings before its end.
struct OpenLots {
  struct Lot {
    double Quantity;
    double Amount;
  };
  std::deque<Lot> lots;

  // A positive posting opens a lot; others use up lots from the oldest on. Whatever exceeds the
  // open lots is dropped, so no negative lot arises.
  void Add(const Posting& p, bool currency) {
    if (currency) {
      if (p.Amount > 0) {
        lots.push_back({p.Quantity, p.Amount});
        return;
      }
      // With lots of 100 and 50, a withdrawal of 120 removes the first and leaves 30 in the
      // second. Quantity is not adjusted, as this branch matches by Amount.
      double r = -p.Amount;
      while (r > 0 && !lots.empty()) {
        Lot& first = lots.front();
        if (first.Amount > r) {
          first.Amount -= r;
          r = 0;
        } else {
          r -= first.Amount;
          lots.pop_front();
        }
      }
      return;
    }
    if (p.Quantity > 0) {
      lots.push_back({p.Quantity, p.Amount});
      return;
    }
    double r = -p.Quantity;
    while (r > 0 && !lots.empty()) {
      Lot& first = lots.front();
      if (first.Quantity > r) {
        // The unit price must be taken before Quantity shrinks. With lots of 10 for 1000 and 5 for
        // 600, selling 12 removes the first and takes 2 from the second at 120 each, leaving 3 for
        // 360. Quantity exceeds a positive r here, so the division is never by zero.
        double unitPrice = first.Amount / first.Quantity;
        first.Quantity -= r;
        first.Amount = first.Quantity * unitPrice;
        r = 0;
      } else {
        r -= first.Quantity;
        lots.pop_front();
      }
    }
  }
};

struct YearSpan {
  Time boundary;  // 1 April after the year; postings before it count
  Time yearEnd;
};

}  // namespace

// The order is that of the entries in the answer and the index shared by patterns and members.
// Codes are compared with the configuration's `code` values letter for letter, so respelling one
// detaches existing entries from their section.
const std::vector<ScheduleALSection>& Sections() {
  static const std::vector<ScheduleALSection> sections{
      {"immovable", "A (1)", "Immovable Assets"},
      {"metal", "B (1) (i)", "Jewellery, bullion etc"},
      {"art", "B (1) (ii)",
       "Archaeological collections, drawings, painting, sculpture or any work of art"},
      {"vechicle", "B (1) (iii)", "Vehicles, yachts, boats and aircrafts"},
      {"bank", "B (1) (iv) (a)", "Financial assets: Bank (including all deposits)"},
      {"share", "B (1) (iv) (b)", "Financial assets: Shares and securities"},
      {"insurance", "B (1) (iv) (c)", "Financial assets: Insurance policies"},
      {"loan", "B (1) (iv) (d)", "Financial assets: Loans and advances given"},
      {"cash", "B (1) (iv) (e)", "Financial assets: Cash in hand"},
      {"liability", "C (1)", "Liabilities"},
  };
  return sections;
}

std::vector<ScheduleALEntry> computeScheduleAL(const std::vector<Posting>& postings) {
  return entriesOf(postings, sectionPatterns());
}

ScheduleALs GetScheduleAL(db::Database& db, const Time& now) {
  const std::vector<Posting> postings = query::Query::Init(db).Like("Assets:%").All();
  ScheduleALs result;
  if (postings.empty()) return result;

  // Newest year first, down to the one holding the earliest posting.
  Time earliest = std::min_element(postings.begin(), postings.end(), [](auto& a, auto& b) {
                    return a.Date < b.Date;
                  })->Date;
  std::vector<YearSpan> years;
  // For 15 June 2024 the first boundary is 1 April 2025. With an earliest posting of 10 May 2023
  // the next is 1 April 2024, and 1 April 2023 ends the loop.
  for (Time b = utils::BeginningOfFinancialYear(now.AddDate(1, 0, 0)); earliest < b;
       b = utils::BeginningOfFinancialYear(b)) {
    Time yearEnd = b.AddDate(0, 0, -1);
    years.push_back({b, yearEnd});
    // Stepping back to 31 March lets the loop's update reach the previous 1 April; from b itself
    // it would return the same day again and the loop would not end.
    b = yearEnd;
  }
  // Happens when all postings are dated on or after the newest boundary.
  if (years.empty()) return result;
  const auto patterns = sectionPatterns();

  bool sorted = std::is_sorted(postings.begin(), postings.end(),
                               [](auto& a, auto& b) { return a.Date < b.Date; });
  if (!sorted) {
    for (const auto& y : years) {
      std::vector<Posting> kept;
      for (const auto& p : postings)
        if (p.Date < y.boundary) kept.push_back(p);
      // The label is taken from yearEnd because the boundary already lies in the next year: 31
      // March 2025 gives 2024 - 25.
      result.ByYear[utils::FYHuman(y.yearEnd)] = {entriesOf(kept, patterns), y.yearEnd};
    }
    return result;
  }

  // Each year's postings are a prefix of the date-ordered list, so the lots
  // of every account are matched once, oldest year first, and each year
  // sums the lots open at its end. Globs depend on the account name alone and
  // are tried once per account, in the order the postings first show it.
  const Time& last = years.front().boundary;
  std::vector<std::string> accounts;
  std::unordered_map<std::string, size_t> indexOf;
  std::vector<size_t> accountOf(postings.size());
  // Postings from the newest boundary on belong to no year listed; their accountOf slots stay 0
  // and are not read.
  for (size_t i = 0; i < postings.size() && postings[i].Date < last; ++i) {
    auto [it, added] = indexOf.try_emplace(postings[i].Account, accounts.size());
    if (added) accounts.push_back(postings[i].Account);
    accountOf[i] = it->second;
  }
  // Indexes are sorted instead of the names, so the numbers in accountOf stay valid. The order
  // matters because sums of doubles can differ in the last digits when added in another order.
  std::vector<size_t> byName(accounts.size());
  for (size_t i = 0; i < byName.size(); ++i) byName[i] = i;
  std::sort(byName.begin(), byName.end(),
            [&](size_t a, size_t b) { return accounts[a] < accounts[b]; });

  // Per section the accounts it maps, in name order as CostBalance sums them.
  std::vector<std::vector<size_t>> members(Sections().size());
  for (size_t s = 0; s < Sections().size(); ++s) {
    if (!patterns[s]) continue;
    std::vector<bool> matched(accounts.size());
    // FilterByGlob takes postings, so one carrying just the account name is tested for each
    // account.
    Posting probe;
    for (size_t a = 0; a < accounts.size(); ++a) {
      probe.Account = accounts[a];
      matched[a] = !accounting::FilterByGlob({probe}, *patterns[s]).empty();
    }
    // An account matched by two sections is counted in both.
    for (size_t a : byName)
      if (matched[a]) members[s].push_back(a);
  }

  const std::string currency = config::DefaultCurrency();
  std::vector<OpenLots> lots(accounts.size());
  size_t cursor = 0;
  // Years are stored newest first, so the reverse walk starts with the oldest. The cursor does not
  // go back: a posting of 1 April 2024 is left out of the year ending the day before and added in
  // the next pass.
  for (auto y = years.rbegin(); y != years.rend(); ++y) {
    for (; cursor < postings.size() && postings[cursor].Date < y->boundary; ++cursor)
      lots[accountOf[cursor]].Add(postings[cursor], postings[cursor].Commodity == currency);
    std::vector<ScheduleALEntry> entries;
    for (size_t s = 0; s < Sections().size(); ++s) {
      // The lots are summed but not changed, so the next year continues from them.
      double amount = 0;
      for (size_t a : members[s])
        for (const auto& lot : lots[a].lots) amount += lot.Amount;
      entries.push_back({Sections()[s], amount});
    }
    result.ByYear[utils::FYHuman(y->yearEnd)] = {std::move(entries), y->yearEnd};
  }
  return result;
}

ScheduleALs GetScheduleAL(db::Database& db) { return GetScheduleAL(db, Time::Now()); }

bool WriteJSON(json::Writer& w, const ScheduleALSection& s) {
  return w.StartObject() && json::Key(w, "code") && json::String(w, s.Code) &&
         json::Key(w, "section") && json::String(w, s.Section) && json::Key(w, "details") &&
         json::String(w, s.Details) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const ScheduleALEntry& e) {
  return w.StartObject() && json::Key(w, "section") && WriteJSON(w, e.Section) &&
         json::Key(w, "amount") && w.Double(e.Amount) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const ScheduleAL& year) {
  if (!(w.StartObject() && json::Key(w, "entries") && w.StartArray())) return false;
  // A refused amount stops the writing at once; the false travels up to Reply, which answers 500.
  for (const auto& e : year.Entries)
    if (!WriteJSON(w, e)) return false;
  return w.EndArray() && json::Key(w, "date") && json::Time(w, year.Date) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const ScheduleALs& schedule) {
  if (!(w.StartObject() && json::Key(w, "schedule_als") && w.StartObject())) return false;
  for (const auto& [label, year] : schedule.ByYear)
    if (!(json::Key(w, label) && WriteJSON(w, year))) return false;
  return w.EndObject() && w.EndObject();
}

void RegisterScheduleALRoutes(httplib::Server& srv, db::DB db) {
  srv.Get("/api/schedule_al", [db](const httplib::Request&, httplib::Response& res) {
    // The lambda limits the guard to the computation; the finished schedule is written without
    // holding up a sync.
    ScheduleALs schedule = [&] {
      ReadGuard guard;
      return GetScheduleAL(*db);
    }();
    Reply(res, [&](json::Writer& w) { return WriteJSON(w, schedule); });
  });
}

}  // namespace movra::server
