// Schedule AL of the Indian income-tax return: for every financial year since
// the first asset posting, the cost on 31 March of the accounts mapped to
// each of its ten sections (GET "/api/schedule_al"). The mapping is the
// configuration list `schedule_al` (code, account globs).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::config {
class Config;
}

namespace movra::reports {

struct ScheduleALSection {
  std::string Code;
  std::string Section;
  std::string Details;
};

// The ten sections in the return's order.
const std::vector<ScheduleALSection>& Sections();

struct ScheduleALEntry {
  ScheduleALSection Section;
  double Amount = 0;
  // Whether the section's configuration entry names an asset account of the
  // journal: without one its 0 is no figure ("not mapped" on the page).
  bool Mapped = false;
};

// One financial year.
struct ScheduleAL {
  std::vector<ScheduleALEntry> Entries;  // one per section, in the table's order
  Time Date;                             // 31 March that closes the year
};

struct ScheduleALs {
  std::map<std::string, ScheduleAL> ByYear;  // by FYHuman label, e.g. 2023 - 24
};

// From the financial year in progress back to the one of the first asset
// posting. A malformed account glob is fatal.
ScheduleALs GetScheduleAL(const snapshot::Snapshot& snapshot, const Time& now);
// The ten entries for the given postings: the cost of the open lots of the
// accounts each section's first configuration entry maps to, 0 without one
// (and not mapped when no posting's account matches).
std::vector<ScheduleALEntry> ComputeScheduleAL(const config::Config& settings,
                                               const std::vector<Posting>& postings);

bool WriteJSON(json::Writer& w, const ScheduleALSection& section);
bool WriteJSON(json::Writer& w, const ScheduleALEntry& entry);
bool WriteJSON(json::Writer& w, const ScheduleAL& year);
bool WriteJSON(json::Writer& w, const ScheduleALs& schedule);

}  // namespace movra::reports
