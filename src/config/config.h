// The configuration file (movra.yaml), read once at start and never written,
// as typed values (YAML stays inside config.cpp). Reading checks the whole
// file first: a value of the wrong type, a word outside its list of allowed
// values, a commodity named twice or a pattern that cannot match is an error
// that names the file, line and column; a key movra does not know is a
// warning. Keys inside list entries are matched without regard to case;
// absent keys take their defaults. A Config is a value: the command line
// reads one and hands it to the store, so two stores in one process may run
// on two configurations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/error.h"

namespace movra::config {

// `type` of a commodity: where its prices come from.
enum class CommodityType { MutualFund, NPS, Stock };
// `tax_category` of a commodity: how its gains are taxed; None when absent.
enum class TaxCategory { None, Equity, Debt };
// `ledger_cli`: the accounting program that reads the journal.
enum class Backend { Ledger, HLedger };

// The words the file uses: "mutualfund", "nps", "stock"; "", "equity",
// "debt"; "ledger", "hledger".
std::string_view Name(CommodityType type);
std::string_view Name(TaxCategory category);
std::string_view Name(Backend backend);

// One entry of `commodities`.
struct Commodity {
  std::string Name{};
  // None: priced from the journal alone, nothing is fetched.
  std::optional<CommodityType> Type{};
  std::string Code{};
  int64_t Harvest = 0;  // days
  TaxCategory Tax = TaxCategory::None;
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

// A file that does not pass the check. what() holds every error, one a line.
class InvalidConfig : public movra::Error {
 public:
  explicit InvalidConfig(std::vector<std::string> errors);
  // Each "FILE:LINE:COLUMN: what is wrong", in the order of the file.
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  std::vector<std::string> errors_;
};

class Config {
 public:
  // An empty configuration: every key absent.
  Config();

  // Reads, parses and checks a configuration file. A file that cannot be
  // read or parsed is a movra::Error with the reader's message, one that
  // does not pass the check an InvalidConfig. Extensions yaml, yml and json
  // are accepted.
  static Config FromFile(const std::string& path);
  // The configuration of the given YAML text (tests, tools), checked the
  // same way; `file` names it in the messages.
  static Config FromString(const std::string& yaml, const std::string& file = "movra.yaml");

  // The text the configuration was read from; empty for an empty one.
  const std::string& Text() const;

  // What the check found that does not stop movra (keys it does not know),
  // each "FILE:LINE:COLUMN: ...".
  const std::vector<std::string>& Warnings() const;

  const std::string& DefaultCurrency() const;
  const std::string& JournalPath() const;
  // `db_path`; empty: a private temporary database.
  const std::string& DBPath() const;
  Backend LedgerCli() const;
  const std::vector<Commodity>& Commodities() const;
  const std::vector<AllocationTarget>& AllocationTargets() const;
  const std::vector<ScheduleALEntry>& ScheduleAL() const;
  const Retirement& RetirementSettings() const;
  // `benchmark`: a commodity fetched like those of `commodities` (name, type,
  // code) whose prices the returns are compared with; the name defaults to
  // the code. Its prices are kept apart from the commodities' own.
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
  // `program_memory_limit_mb`: the address space, in megabytes, that each
  // run of the accounting program may take; `fallback` (bytes) when the
  // key is absent.
  uint64_t ProgramMemoryLimit(uint64_t fallback) const;

  // The typed values, defined in config.cpp.
  struct Values;

 private:
  explicit Config(std::shared_ptr<const Values> values);
  std::shared_ptr<const Values> values_;
};

}  // namespace movra::config
