#include "reports/schedule_al.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "accounting/accounting.h"
#include "accounting/lots.h"
#include "config/config.h"
#include "service/postings.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

// The account globs of each section, from the first `schedule_al` entry of
// its code; nullopt for a section without one.
std::vector<std::optional<std::vector<std::string>>> sectionPatterns(
    const config::Config& settings) {
  std::vector<std::optional<std::vector<std::string>>> out;
  for (const auto& section : Sections()) {
    std::optional<std::vector<std::string>> patterns;
    for (const auto& entry : settings.ScheduleAL()) {
      if (entry.Code != section.Code) continue;
      patterns = entry.Accounts;
      break;
    }
    out.push_back(std::move(patterns));
  }
  return out;
}

// One open lot of an account: what a year's sum needs.
struct Lot {
  double Quantity;
  double Amount;
};

// One asset posting, reduced to what its account's lots need.
struct AssetPosting {
  uint64_t id;
  Time date;
  size_t account;  // index into AssetPostings::accounts
  bool currency;   // in the default currency, so matched by amount
  double quantity;
  double amount;
};

struct AssetPostings {
  std::vector<std::string> accounts;   // each account name once
  std::vector<AssetPosting> postings;  // date, then amount descending, then id
};

// Every asset posting, reduced to the fields the lots need and ordered by
// instant, then amount descending, then id.
AssetPostings assetPostings(const snapshot::Snapshot& snapshot) {
  AssetPostings out;
  std::unordered_map<std::string_view, size_t> indexOf;
  const std::string currency = snapshot.config.DefaultCurrency();
  for (const auto& p : snapshot.postings->postings) {
    if (!service::AccountLikePrefix(p.Account, "Assets:")) continue;
    auto [it, added] = indexOf.try_emplace(p.Account, out.accounts.size());
    if (added) out.accounts.push_back(p.Account);
    out.postings.push_back(
        {p.ID, p.Date, it->second, p.Commodity == currency, p.Quantity, p.Amount});
  }
  std::sort(out.postings.begin(), out.postings.end(),
            [](const AssetPosting& a, const AssetPosting& b) {
              if (a.date != b.date) return a.date < b.date;
              if (a.amount != b.amount) return a.amount > b.amount;
              return a.id < b.id;
            });
  return out;
}

struct YearSpan {
  Time boundary;  // 1 April after the year; postings before it count
  Time yearEnd;
};

}  // namespace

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

std::vector<ScheduleALEntry> ComputeScheduleAL(const config::Config& settings,
                                               const std::vector<Posting>& postings) {
  const auto patterns = sectionPatterns(settings);
  std::vector<ScheduleALEntry> out;
  for (size_t i = 0; i < Sections().size(); ++i) {
    double amount = 0;
    bool mapped = false;
    if (patterns[i]) {
      auto matched = accounting::FilterByGlob(postings, *patterns[i]);
      mapped = !matched.empty();
      amount = accounting::CostBalance(matched, settings.DefaultCurrency());
    }
    out.push_back({Sections()[i], amount, mapped});
  }
  return out;
}

ScheduleALs GetScheduleAL(const snapshot::Snapshot& snapshot, const Time& now) {
  const AssetPostings assets = assetPostings(snapshot);
  const auto& postings = assets.postings;
  ScheduleALs result;
  if (postings.empty()) return result;

  // Newest year first, down to the one holding the earliest posting.
  std::vector<YearSpan> years;
  for (Time b = utils::BeginningOfFinancialYear(now.AddDate(1, 0, 0)); postings.front().date < b;
       b = utils::BeginningOfFinancialYear(b)) {
    Time yearEnd = b.AddDate(0, 0, -1);
    years.push_back({b, yearEnd});
    b = yearEnd;
  }
  if (years.empty()) return result;

  // Each year's postings are a prefix of the date-ordered list, so the lots
  // of every account are matched once, oldest year first, and each year sums
  // the lots open at its end. A glob's verdict depends on the account name
  // alone, so the globs are tried once per account, in the order in which
  // the postings first show the accounts.
  const Time& last = years.front().boundary;
  std::vector<size_t> seen;  // accounts of the postings before `last`, first appearance first
  {
    std::vector<bool> counted(assets.accounts.size());
    for (size_t i = 0; i < postings.size() && postings[i].date < last; ++i)
      if (!counted[postings[i].account]) {
        counted[postings[i].account] = true;
        seen.push_back(postings[i].account);
      }
  }
  const auto patterns = sectionPatterns(snapshot.config);
  std::vector<std::vector<size_t>> members(Sections().size());  // by name, as CostBalance sums
  for (size_t s = 0; s < Sections().size(); ++s) {
    if (!patterns[s]) continue;
    Posting probe;
    for (size_t a : seen) {
      probe.Account = assets.accounts[a];
      if (!accounting::FilterByGlob({probe}, *patterns[s]).empty()) members[s].push_back(a);
    }
    std::sort(members[s].begin(), members[s].end(),
              [&](size_t a, size_t b) { return assets.accounts[a] < assets.accounts[b]; });
  }

  std::vector<accounting::Lots<Lot>> lots(assets.accounts.size());
  size_t cursor = 0;
  for (auto y = years.rbegin(); y != years.rend(); ++y) {
    for (; cursor < postings.size() && postings[cursor].date < y->boundary; ++cursor) {
      const AssetPosting& p = postings[cursor];
      lots[p.account].Add({p.quantity, p.amount}, p.currency);
    }
    std::vector<ScheduleALEntry> entries;
    for (size_t s = 0; s < Sections().size(); ++s) {
      double amount = 0;
      for (size_t a : members[s])
        for (const auto& lot : lots[a].Open()) amount += lot.Amount;
      entries.push_back({Sections()[s], amount, !members[s].empty()});
    }
    result.ByYear[utils::FYHuman(y->yearEnd)] = {std::move(entries), y->yearEnd};
  }
  return result;
}

bool WriteJSON(json::Writer& w, const ScheduleALSection& s) {
  return w.StartObject() && json::Key(w, "code") && json::String(w, s.Code) &&
         json::Key(w, "section") && json::String(w, s.Section) && json::Key(w, "details") &&
         json::String(w, s.Details) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const ScheduleALEntry& e) {
  return w.StartObject() && json::Key(w, "section") && WriteJSON(w, e.Section) &&
         json::Key(w, "amount") && w.Double(e.Amount) && json::Key(w, "mapped") &&
         w.Bool(e.Mapped) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const ScheduleAL& year) {
  if (!(w.StartObject() && json::Key(w, "entries") && w.StartArray())) return false;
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

}  // namespace movra::reports
