// The configuration file (movra.yaml), read once at start and never written,
// as typed values (YAML stays inside config.cpp). Keys inside list entries
// are matched without regard to case; absent keys take their defaults. A
// Config is a value: the command line reads one and hands it to the store,
// so two stores in one process may run on two configurations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace movra::config {

// One entry of `commodities`.
struct Commodity {
  std::string Name{};
  std::string Type{};  // "mutualfund", "nps", "stock"
  std::string Code{};
  int64_t Harvest = 0;  // days
  std::string TaxCategory{};
};

// One entry of `allocation_targets`.
struct AllocationTarget {
  std::string Name;
  double Target = 0;                  // percent
  std::vector<std::string> Accounts;  // glob patterns
};

// One entry of `schedule_al`.
struct ScheduleALEntry {
  std::string Code;
  std::vector<std::string> Accounts;  // glob patterns
};

// `retirement`, with the defaults of its absent keys.
struct Retirement {
  double SWR = 4;             // percent a year
  double YearlyExpenses = 0;  // 0 or less: estimated from the journal
  std::vector<std::string> Expenses{"Expenses:*"};
  std::vector<std::string> Savings{"Assets:*"};
};

class Config {
 public:
  // An empty configuration: every key absent.
  Config();

  // Reads and parses a configuration file; a failure is a movra::Error with
  // the reader's message. Extensions yaml, yml and json are accepted.
  static Config FromFile(const std::string& path);
  // The configuration of the given YAML text (tests, tools).
  static Config FromString(const std::string& yaml);

  bool IsSet(const std::string& key) const;
  // The text of a scalar top-level key, empty when absent or not a scalar.
  std::string String(const std::string& key) const;

  const std::string& DefaultCurrency() const;
  const std::string& JournalPath() const;
  // The lists, read once; a value that cannot be converted reads as the
  // empty value of its field.
  const std::vector<Commodity>& Commodities() const;
  const std::vector<AllocationTarget>& AllocationTargets() const;
  const std::vector<ScheduleALEntry>& ScheduleAL() const;
  const Retirement& RetirementSettings() const;
  // `benchmark`: a commodity fetched like those of `commodities` (name, type,
  // code) whose prices the returns are compared with. Absent without a type
  // and a code; the name defaults to the code.
  const std::optional<Commodity>& Benchmark() const;
  // `watch_journal`: whether `serve` re-syncs the journal when its files
  // change (on unless set to false).
  bool WatchJournal() const;
  // `tax_rules`: "flat" (absent: the flat rates of every release so far) or
  // "statute" (the Income-tax Act as it stood on each sale's date). Any
  // other value is refused when the file is read.
  bool StatuteTax() const;
  // `slab_rate`: the percent at which the statute taxes short-term gains of
  // debt funds (30 when absent), as a fraction.
  double SlabRate() const;

  // The parsed values, defined in config.cpp.
  struct Impl;

 private:
  explicit Config(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

}  // namespace movra::config
