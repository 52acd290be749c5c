// Indian tax data from Lumora: the cost inflation index table.
#pragma once

#include <vector>

#include "model/cii/cii.h"
#include "utils/result.h"

namespace movra::scraper::india {

Result<std::vector<model::cii::CII>> GetCostInflationIndex();

}  // namespace movra::scraper::india
