#include "config/config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

#include "utils/error.h"

namespace movra::config {
namespace {

bool equalsFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

YAML::Node parse(const std::string& text) {
  try {
    return YAML::Load(text);
  } catch (const YAML::Exception& e) {
    throw movra::Error(ErrorCode::InvalidInput, "While parsing config: " + std::string(e.what()));
  }
}

// The scalar text of a node; empty for anything that is not a scalar.
std::string scalarText(const YAML::Node& node) {
  if (!node.IsDefined() || !node.IsScalar()) return "";
  return node.Scalar();
}

// Lookups inside one entry of a list, the key matched without regard to case.
YAML::Node field(const YAML::Node& entry, std::string_view key) {
  if (!entry.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
  for (const auto& kv : entry) {
    if (kv.first.IsScalar() && equalsFold(kv.first.Scalar(), key)) return kv.second;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

std::string fieldString(const YAML::Node& entry, std::string_view key) {
  return scalarText(field(entry, key));
}

// An absent value gives the fallback, one that does not convert 0.
template <class T>
T fieldConverted(const YAML::Node& entry, std::string_view key, T fallback) {
  auto v = field(entry, key);
  if (!v.IsDefined() || !v.IsScalar()) return fallback;
  try {
    return v.as<T>();
  } catch (const YAML::Exception&) {
    return 0;
  }
}

std::vector<std::string> fieldStrings(const YAML::Node& entry, std::string_view key) {
  std::vector<std::string> out;
  auto v = field(entry, key);
  if (v.IsSequence()) {
    for (const auto& item : v) out.push_back(scalarText(item));
  } else if (v.IsScalar()) {
    out.push_back(v.Scalar());
  }
  return out;
}

// A value that does not decode as a number keeps the default, like a
// missing key.
double numberOr(const YAML::Node& entry, std::string_view key, double fallback) {
  YAML::Node v = field(entry, key);
  if (!v.IsDefined() || !v.IsScalar()) return fallback;
  try {
    return v.as<double>();
  } catch (const YAML::Exception&) {
    return fallback;
  }
}

void patternsOr(const YAML::Node& entry, std::string_view key, std::vector<std::string>& out) {
  std::vector<std::string> patterns = fieldStrings(entry, key);
  if (!patterns.empty()) out = std::move(patterns);
}

}  // namespace

struct Config::Impl {
  // yaml-cpp nodes share state even when read, so the lookups of top-level
  // keys take the lock.
  mutable std::mutex mutex;
  YAML::Node root;
  std::string defaultCurrency;
  std::string journalPath;
  std::vector<Commodity> commodities;
  std::vector<AllocationTarget> allocationTargets;
  std::vector<ScheduleALEntry> scheduleAL;
  Retirement retirement;
  std::optional<Commodity> benchmark;
  bool watchJournal = true;
  bool statuteTax = false;
  double slabRate = 0.30;
};

namespace {

std::shared_ptr<const Config::Impl> build(YAML::Node parsed);

}  // namespace

Config::Config() : Config(build(YAML::Node(YAML::NodeType::Map))) {}

Config::Config(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

namespace {

// Every value is read here, once, so that nothing reads the YAML tree
// later (its nodes are not safe to read from several threads).
std::shared_ptr<const Config::Impl> build(YAML::Node parsed) {
  auto impl = std::make_shared<Config::Impl>();
  YAML::Node root = parsed.IsMap() ? parsed : YAML::Node(YAML::NodeType::Map);
  impl->root = root;
  YAML::Node currency = root["default_currency"];
  impl->defaultCurrency =
      currency.IsDefined() && !currency.IsNull() ? scalarText(currency) : std::string("INR");
  impl->journalPath = scalarText(root["journal_path"]);
  if (YAML::Node watch = root["watch_journal"]; watch.IsScalar()) {
    // Whatever is not a YAML boolean leaves it on.
    try {
      impl->watchJournal = watch.as<bool>();
    } catch (const YAML::Exception&) {
    }
  }

  if (YAML::Node rules = root["tax_rules"]; rules.IsDefined() && !rules.IsNull()) {
    std::string value = scalarText(rules);
    if (value == "statute")
      impl->statuteTax = true;
    else if (value != "flat")
      throw movra::Error(ErrorCode::InvalidInput,
                         "tax_rules: \"" + value + "\" is not one of flat, statute");
  }
  if (YAML::Node slab = root["slab_rate"]; slab.IsDefined() && !slab.IsNull()) {
    double percent = -1;
    try {
      percent = slab.as<double>();
    } catch (const YAML::Exception&) {
    }
    if (!(percent >= 0 && percent <= 100))
      throw movra::Error(ErrorCode::InvalidInput,
                         "slab_rate: \"" + scalarText(slab) + "\" is not a percent from 0 to 100");
    impl->slabRate = percent / 100;
  }
  if (YAML::Node list = root["commodities"]; list.IsSequence()) {
    for (const auto& entry : list)
      impl->commodities.push_back(
          {fieldString(entry, "name"), fieldString(entry, "type"), fieldString(entry, "code"),
           fieldConverted<int64_t>(entry, "harvest", 0), fieldString(entry, "tax_category")});
  }
  if (YAML::Node list = root["allocation_targets"]; list.IsSequence()) {
    for (const auto& entry : list)
      impl->allocationTargets.push_back({fieldString(entry, "name"),
                                         fieldConverted<double>(entry, "target", 0),
                                         fieldStrings(entry, "accounts")});
  }
  if (YAML::Node list = root["schedule_al"]; list.IsSequence()) {
    for (const auto& entry : list)
      impl->scheduleAL.push_back({fieldString(entry, "code"), fieldStrings(entry, "accounts")});
  }
  YAML::Node entry = root["retirement"];
  // Written as a mapping; a list holding one mapping is read the same way.
  if (entry.IsSequence() && entry.size() > 0) entry = entry[0];
  if (entry.IsMap()) {
    Retirement& r = impl->retirement;
    r.SWR = numberOr(entry, "swr", r.SWR);
    r.YearlyExpenses = numberOr(entry, "yearly_expenses", r.YearlyExpenses);
    patternsOr(entry, "expenses", r.Expenses);
    patternsOr(entry, "savings", r.Savings);
  }
  if (YAML::Node b = root["benchmark"]; b.IsMap()) {
    Commodity c{fieldString(b, "name"), fieldString(b, "type"), fieldString(b, "code")};
    if (c.Name.empty()) c.Name = c.Code;
    if (!c.Type.empty() && !c.Code.empty()) impl->benchmark = std::move(c);
  }
  return impl;
}

}  // namespace

Config Config::FromFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext = ext.substr(1);
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  if (ext != "yaml" && ext != "yml" && ext != "json")
    throw movra::Error(ErrorCode::InvalidInput, "Unsupported Config Type \"" + ext + "\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw movra::Error(ErrorCode::IO, "open " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw movra::Error(ErrorCode::IO, "read " + path + ": " + std::strerror(errno));
  return Config(build(parse(text.str())));
}

Config Config::FromString(const std::string& yaml) { return Config(build(parse(yaml))); }

bool Config::IsSet(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  const YAML::Node& root = impl_->root;
  YAML::Node v = root[key];
  return v.IsDefined() && !v.IsNull();
}

std::string Config::String(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  const YAML::Node& root = impl_->root;
  return scalarText(root[key]);
}

const std::string& Config::DefaultCurrency() const { return impl_->defaultCurrency; }
const std::string& Config::JournalPath() const { return impl_->journalPath; }
const std::vector<Commodity>& Config::Commodities() const { return impl_->commodities; }
const std::vector<AllocationTarget>& Config::AllocationTargets() const {
  return impl_->allocationTargets;
}
const std::vector<ScheduleALEntry>& Config::ScheduleAL() const { return impl_->scheduleAL; }
const Retirement& Config::RetirementSettings() const { return impl_->retirement; }
const std::optional<Commodity>& Config::Benchmark() const { return impl_->benchmark; }
bool Config::WatchJournal() const { return impl_->watchJournal; }
bool Config::StatuteTax() const { return impl_->statuteTax; }
double Config::SlabRate() const { return impl_->slabRate; }

}  // namespace movra::config
