#include "config/config.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <cstring>
#include <cerrno>

#include "log/log.h"

namespace movra::config {
namespace {

struct State {
  std::shared_mutex mutex;
  YAML::Node root{YAML::NodeType::Map};
  // Run-once values; reset when a new configuration is loaded.
  std::unique_ptr<std::once_flag> once = std::make_unique<std::once_flag>();
  std::string defaultCurrency;
  std::string journalPath;
};

State& state() {
  static State s;
  return s;
}

void install(YAML::Node root) {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  s.root = root.IsMap() ? root : YAML::Node(YAML::NodeType::Map);
  s.once = std::make_unique<std::once_flag>();
}

bool equalsFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

void loadConfig() {
  auto& s = state();
  std::string currency = "INR";
  if (IsSet("default_currency")) currency = String("default_currency");
  std::string journal = String("journal_path");
  std::unique_lock lock(s.mutex);
  s.defaultCurrency = currency;
  s.journalPath = journal;
}

const std::string& runOnce(std::string State::*field) {
  auto& s = state();
  std::once_flag* once;
  {
    std::shared_lock lock(s.mutex);
    once = s.once.get();
  }
  std::call_once(*once, loadConfig);
  std::shared_lock lock(s.mutex);
  return s.*field;
}

}  // namespace

void LoadFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext = ext.substr(1);
  std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
  if (ext != "yaml" && ext != "yml" && ext != "json")
    log::Fatal("Unsupported Config Type \"" + ext + "\"");
  std::ifstream in(path, std::ios::binary);
  if (!in) log::Fatal("open " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) log::Fatal("read " + path + ": " + std::strerror(errno));
  try {
    install(YAML::Load(text.str()));
  } catch (const YAML::Exception& e) {
    log::Fatal("While parsing config: " + std::string(e.what()));
  }
}

void LoadString(const std::string& yaml) {
  try {
    install(YAML::Load(yaml));
  } catch (const YAML::Exception& e) {
    log::Fatal("While parsing config: " + std::string(e.what()));
  }
}

YAML::Node Get(const std::string& key) {
  auto& s = state();
  std::shared_lock lock(s.mutex);
  const YAML::Node& root = s.root;
  YAML::Node v = root[key];
  if (!v.IsDefined()) return YAML::Node(YAML::NodeType::Undefined);
  return YAML::Clone(v);
}

bool IsSet(const std::string& key) {
  auto v = Get(key);
  return v.IsDefined() && !v.IsNull();
}

std::string String(const std::string& key) { return ScalarText(Get(key)); }

std::string DefaultCurrency() { return runOnce(&State::defaultCurrency); }
std::string JournalPath() { return runOnce(&State::journalPath); }

std::string ScalarText(const YAML::Node& node) {
  if (!node.IsDefined() || !node.IsScalar()) return "";
  return node.Scalar();
}

YAML::Node Field(const YAML::Node& entry, std::string_view key) {
  if (!entry.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
  for (const auto& kv : entry) {
    if (kv.first.IsScalar() && equalsFold(kv.first.Scalar(), key)) return kv.second;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

std::string FieldString(const YAML::Node& entry, std::string_view key) {
  return ScalarText(Field(entry, key));
}

int64_t FieldInt(const YAML::Node& entry, std::string_view key, int64_t fallback) {
  auto v = Field(entry, key);
  if (!v.IsDefined() || !v.IsScalar()) return fallback;
  try {
    return v.as<int64_t>();
  } catch (const YAML::Exception&) {
    return 0;
  }
}

double FieldNumber(const YAML::Node& entry, std::string_view key, double fallback) {
  auto v = Field(entry, key);
  if (!v.IsDefined() || !v.IsScalar()) return fallback;
  try {
    return v.as<double>();
  } catch (const YAML::Exception&) {
    return 0;
  }
}

std::vector<std::string> FieldStrings(const YAML::Node& entry, std::string_view key) {
  std::vector<std::string> out;
  auto v = Field(entry, key);
  if (v.IsSequence()) {
    for (const auto& item : v) out.push_back(ScalarText(item));
  } else if (v.IsScalar()) {
    out.push_back(v.Scalar());
  }
  return out;
}

}  // namespace movra::config
