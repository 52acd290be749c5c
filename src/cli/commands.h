// Actions of the commands defined beside the command tree: serve and update.
#pragma once

#include <vector>

namespace movra::cli {

struct UpdateFlags {
  bool journal = false;
  bool commodity = false;
  bool portfolio = false;
};

enum class SyncStep { Journal, Commodities, Portfolios, CII };

// The steps `movra update` runs for the given flags, in the order it runs
// them. No flag selects every step; the index is only synced with all.
std::vector<SyncStep> SelectedSteps(const UpdateFlags& flags);

void RunUpdate(const UpdateFlags& flags);
void RunServe();

}  // namespace movra::cli
