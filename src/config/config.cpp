#include "config/config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "log/log.h"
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

}  // namespace

// yaml-cpp nodes share state even when read, so every read of the tree takes
// the lock and hands out a copy.
struct Config::Impl {
  mutable std::mutex mutex;
  YAML::Node root;
  std::string defaultCurrency;
  std::string journalPath;
};

Config::Config() : Config(YAML::Node(YAML::NodeType::Map)) {}

Config::Config(YAML::Node root) {
  auto impl = std::make_shared<Impl>();
  impl->root = root.IsMap() ? root : YAML::Node(YAML::NodeType::Map);
  impl_ = impl;
  impl->defaultCurrency = IsSet("default_currency") ? String("default_currency") : "INR";
  impl->journalPath = String("journal_path");
}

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
  return Config(parse(text.str()));
}

Config Config::FromString(const std::string& yaml) { return Config(parse(yaml)); }

YAML::Node Config::Get(const std::string& key) const {
  std::lock_guard lock(impl_->mutex);
  const YAML::Node& root = impl_->root;
  YAML::Node v = root[key];
  if (!v.IsDefined()) return YAML::Node(YAML::NodeType::Undefined);
  return YAML::Clone(v);
}

bool Config::IsSet(const std::string& key) const {
  auto v = Get(key);
  return v.IsDefined() && !v.IsNull();
}

std::string Config::String(const std::string& key) const { return ScalarText(Get(key)); }

const std::string& Config::DefaultCurrency() const { return impl_->defaultCurrency; }
const std::string& Config::JournalPath() const { return impl_->journalPath; }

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
