/*
 * Finds configured commodities by scanning the list that All returns by value, so results are
 * copies apart from the configuration.
 */
#include "model/commodity/commodity.h"

#include "config/config.h"

namespace movra::model::commodity {

std::vector<Commodity> All(const config::Config& config) { return config.Commodities(); }

std::optional<Commodity> FindByName(const config::Config& config, const std::string& name) {
  for (auto& c : All(config))
    if (c.Name == name) return c;
  return std::nullopt;
}

std::optional<Commodity> FindByCode(const config::Config& config, const std::string& code) {
  for (auto& c : All(config))
    if (c.Code == code) return c;
  return std::nullopt;
}

std::vector<Commodity> FindByType(const config::Config& config, config::CommodityType type) {
  std::vector<Commodity> out;
  // Moving takes from the temporary list, which lives until the loop ends; the configuration keeps
  // its entries.
  for (auto& c : All(config))
    if (c.Type == type) out.push_back(std::move(c));
  return out;
}

}  // namespace movra::model::commodity
