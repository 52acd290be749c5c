// The `commodities` entries of the configuration: which journal commodities
// have market prices, where they are fetched, and how their gains are taxed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

namespace movra::model::commodity {

// The stored text of a price's or holding's source: "mutualfund", "nps" or
// "stock" (config::Name of the commodity's type); prices derived from
// postings carry "".
using CommodityType = std::string;

inline constexpr const char* kMutualFund = "mutualfund";
inline constexpr const char* kNPS = "nps";
inline constexpr const char* kStock = "stock";

using Commodity = config::Commodity;

// The `commodities` list of the configuration.
std::vector<Commodity> All(const config::Config& config);
// The first entry with this name / code, if any.
std::optional<Commodity> FindByName(const config::Config& config, const std::string& name);
std::optional<Commodity> FindByCode(const config::Config& config, const std::string& code);
std::vector<Commodity> FindByType(const config::Config& config, config::CommodityType type);

}  // namespace movra::model::commodity

namespace movra {
using model::commodity::Commodity;
}
