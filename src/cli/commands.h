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

// Makes every journal sync of the store note what the journal reads (its
// path, and a stamp of each file it includes), so that a later start can tell
// whether the database still holds the journal as it is.
void DescribeJournalReads(store::Store& store);

// What serve does before it listens: removes the temporary files a killed
// server left in the journal's folder, and makes journal syncs note what
// they read.
void ClearLeftovers(store::Store& store);

// Whether the journal needs a sync (CatchUp), which it does unless the last
// sync noted the journal as it is now: same path, same files, same stamps (a
// save cut short between the file and the database, an edit made meanwhile
// to any file the journal includes, another `journal_path`, a new
// database). Reads every file the journal includes, so serve asks once its
// port is open.
bool JournalBehind(store::Store& store);

// ClearLeftovers, then JournalBehind.
bool PrepareServe(store::Store& store);

// The start's sync of the journal, run while the server already serves the
// tables as they are. A failing sync is logged; the old tables are served.
void CatchUp(store::Store& store);

}  // namespace movra::cli
