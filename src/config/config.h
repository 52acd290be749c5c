// The configuration file (movra.yaml), read once at start and never written.
// Keys inside list entries are matched without regard to case; absent keys
// take the defaults of the code that reads them.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace movra::config {

// Reads and parses a configuration file; a failure is a log::FatalError
// with the reader's message. Extensions yaml, yml and json are accepted.
void LoadFile(const std::string& path);
// Replaces the configuration with the given YAML text (tests, tools).
void LoadString(const std::string& yaml);

// A copy of the value of a top-level key (undefined when absent).
YAML::Node Get(const std::string& key);
bool IsSet(const std::string& key);
// The text of a scalar top-level key, empty when absent or not a scalar.
std::string String(const std::string& key);

// Run once per process (per LoadFile in tests): the two values hot paths need.
std::string DefaultCurrency();
std::string JournalPath();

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
