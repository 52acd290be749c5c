// Actions of the commands defined beside the command tree: serve and update.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sync/sync.h"

namespace movra::config {
class Config;
}

namespace movra::store {
class Store;
}

namespace movra::cli {

using UpdateFlags = sync::UpdateFlags;

void RunUpdate(const config::Config& config, const UpdateFlags& flags);
void RunServe(const config::Config& config);

// When the postings in the database were read from the journal: the moment
// the sync that put them in place noted, or for a database that holds no such
// note, the file's last write. Nothing when there is no such file. A file
// time cannot serve alone: a sync killed after its first writes leaves the
// database newer than a journal it never put in place.
std::optional<std::filesystem::file_time_type> SyncedAt(const std::string& dbPath);

// What serve does before it listens: removes the temporary files a killed
// server left in the journal's folder, and syncs the journal when a journal
// file changed after `synced` (a save cut short between the file and the
// database, or an edit made meanwhile). A failing sync is logged; the old
// tables are served.
void PrepareServe(store::Store& store, std::optional<std::filesystem::file_time_type> synced);

}  // namespace movra::cli
