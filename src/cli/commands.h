// Actions of the commands defined beside the command tree: serve and update.
#pragma once

#include "sync/sync.h"

namespace movra::config {
class Config;
}

namespace movra::cli {

using UpdateFlags = sync::UpdateFlags;

void RunUpdate(const config::Config& config, const UpdateFlags& flags);
void RunServe(const config::Config& config);

}  // namespace movra::cli
