// Keeps the database current with the journal while `serve` runs: a change
// to the journal or to any file it includes, however the user's editor
// writes it (in place, by a rename over it, by delete and create), re-syncs
// the journal once the files have been quiet for a moment, as "Sync
// Journal" does. Linux inotify watches the folders of those files, so that
// a file replaced by a rename is still seen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace movra::store {
class Store;
}

namespace movra::watch {

// What reading a journal reads: the journal and every file that its
// include lines name, followed from file to file. A pattern stands for the
// files it matches now, and for any file that comes to match its last name.
struct JournalFiles {
  std::vector<std::filesystem::path> Files;  // absolute, existing or not
  struct Folder {
    std::set<std::string> Names;
    std::vector<std::string> Patterns;  // fnmatch patterns
  };
  std::map<std::filesystem::path, Folder> Folders;

  // Whether a change to the entry `name` of `folder` may change the journal.
  bool Concerns(const std::filesystem::path& folder, const std::string& name) const;
};

JournalFiles FindJournalFiles(const std::filesystem::path& journal);

// What a file is on disk; a file written in place or replaced shows a new
// stamp.
struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime = 0, ctime = 0;  // nanoseconds
  bool operator==(const Stamp&) const = default;
};
std::vector<Stamp> Stamps(const JournalFiles& files);

// What the journal reads now, as a text to keep and compare: the journal's
// absolute path and, for every file it reads (FindJournalFiles), its path and
// stamp. Two texts differ when another journal is configured or a file was
// written, replaced, made or removed. The device is left out: its number may
// change from one boot to the next.
std::string DescribeJournal(const std::filesystem::path& journal);

class Watcher {
 public:
  static constexpr std::chrono::milliseconds kQuiet{300};

  // Watches the journal of the store's configuration. Every journal sync
  // (the watcher's own, "/api/sync", an editor save) renews the set of
  // files and notes what it read, so that only a change made after that
  // read starts a sync: a save by movra's editor syncs once.
  explicit Watcher(store::Store& store, std::chrono::milliseconds quiet = kQuiet);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace movra::watch
