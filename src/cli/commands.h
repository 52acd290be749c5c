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

// When the database file was last written; nothing when there is no such
// file. Its write-ahead log does not count: a write cut short (a killed sync)
// leaves the log newer than the journal it never stored, while the file
// itself changes only by committed writes. A log left behind by a process
// that did not close the database can only make a journal look newer, and
// then it is synced once more.
std::optional<std::filesystem::file_time_type> LastWrite(const std::string& dbPath);

// What serve does before it listens: removes the temporary files a killed
// server left in the journal's folder, and syncs the journal when a journal
// file changed after `synced` (a save cut short between the file and the
// database, or an edit made meanwhile). A failing sync is logged; the old
// tables are served.
void PrepareServe(store::Store& store, std::optional<std::filesystem::file_time_type> synced);

}  // namespace movra::cli
