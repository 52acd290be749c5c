// The allocation report: how the market value of the asset tree is spread
// over its accounts today, day by day since the first asset posting, and
// against the configured `allocation_targets`. Every day of the series is
// valued at today's prices.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "json/json.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports::allocation {

// The sums of one account's own postings at one date. An ancestor without
// postings of its own is a placeholder: zero date and zero sums.
struct Aggregate {
  Time Date;
  std::string Account;
  double Amount = 0;
  double MarketAmount = 0;
};

using AggregateMap = std::map<std::string, Aggregate>;

// The daily series, one map per day, kept flat: the map of day d is
// Entries[Offsets[d], Offsets[d + 1]), in ascending byte order of the
// account names. Ten years of days times every account would otherwise be
// tens of thousands of small maps built only to be written once.
struct AggregateTimeline {
  struct Entry {
    uint32_t Account = 0;  // index into Accounts
    bool Placeholder = false;
    double Amount = 0;
    double MarketAmount = 0;
  };
  std::vector<std::string> Accounts;
  std::vector<Time> Days;
  std::vector<size_t> Offsets;  // Days.size() + 1 items once there is a day
  std::vector<Entry> Entries;

  size_t size() const { return Days.size(); }
  // Day d as the map it stands for.
  AggregateMap Day(size_t d) const;
};

using AllocationTargetConfig = config::AllocationTarget;

struct AllocationTarget {
  std::string Name;
  double Target = 0;
  double Current = 0;  // percent of the market value of all asset postings
  AggregateMap Aggregates;
};

struct Allocation {
  AggregateMap Aggregates;
  AggregateTimeline AggregatesTimeline;  // null in JSON when it has no day
  std::optional<std::vector<AllocationTarget>> AllocationTargets;  // null when none configured
};

Allocation GetAllocation(const snapshot::Snapshot& snapshot, const Time& now);

AggregateMap ComputeAggregate(const std::vector<Posting>& postings, const Time& date);
// postings sorted by date ascending; one day per calendar day from the first
// posting's date while the day starts before now.
AggregateTimeline ComputeAggregateTimeline(const std::vector<Posting>& postings, const Time& now);
// The configured targets, in configuration order; none when the list is
// absent or empty.
std::optional<std::vector<AllocationTarget>> ComputeAllocationTargets(
    const config::Config& settings, const std::vector<Posting>& postings, const Time& now);
// A total of 0 (all assets worth nothing) gives a Current of 0.
AllocationTarget ComputeAllocationTarget(const std::vector<Posting>& postings,
                                         const AllocationTargetConfig& config, double total,
                                         const Time& now);
std::vector<AllocationTargetConfig> LoadTargetConfigs(const config::Config& settings);

bool WriteJSON(json::Writer& w, const Aggregate& a);
bool WriteJSON(json::Writer& w, const AggregateMap& aggregates);
bool WriteJSON(json::Writer& w, const AggregateTimeline& timeline);
bool WriteJSON(json::Writer& w, const AllocationTarget& target);
bool WriteJSON(json::Writer& w, const Allocation& allocation);

}  // namespace movra::reports::allocation

namespace movra::reports {}  // namespace movra::reports
