// The configuration file (movra.yaml), read once at start and never written.
// Keys inside list entries are matched without regard to case; absent keys
// take the defaults of the code that reads them. A Config is a value: the
// command line reads one and hands it to the store, so two stores in one
// process may run on two configurations.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace movra::config {

class Config {
 public:
  // An empty configuration: every key absent.
  Config();

  // Reads and parses a configuration file; a failure is a movra::Error with
  // the reader's message. Extensions yaml, yml and json are accepted.
  static Config FromFile(const std::string& path);
  // The configuration of the given YAML text (tests, tools).
  static Config FromString(const std::string& yaml);

  // A copy of the value of a top-level key (undefined when absent).
  YAML::Node Get(const std::string& key) const;
  bool IsSet(const std::string& key) const;
  // The text of a scalar top-level key, empty when absent or not a scalar.
  std::string String(const std::string& key) const;

  // The two values hot paths need, read once.
  const std::string& DefaultCurrency() const;
  const std::string& JournalPath() const;

 private:
  struct Impl;
  explicit Config(YAML::Node root);
  std::shared_ptr<const Impl> impl_;
};

// Lookups inside one entry of a list, the key matched without regard to case.
// A value that cannot be converted gives the empty value.
YAML::Node Field(const YAML::Node& entry, std::string_view key);
std::string FieldString(const YAML::Node& entry, std::string_view key);
int64_t FieldInt(const YAML::Node& entry, std::string_view key, int64_t fallback = 0);
double FieldNumber(const YAML::Node& entry, std::string_view key, double fallback = 0);
std::vector<std::string> FieldStrings(const YAML::Node& entry, std::string_view key);

// The scalar text of a node; empty for anything that is not a scalar.
std::string ScalarText(const YAML::Node& node);

}  // namespace movra::config
