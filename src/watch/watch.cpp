/*
 * Runs one thread that waits on an inotify descriptor and a stop eventfd, and syncs the journal
 * once its files have been quiet. Finder walks the include lines and yields both the files to
 * stamp and the folder entries to watch. Events merely hint at a change: `settle` compares fresh
 * stamps with those recorded by `Renew` and syncs when they differ. `Renew` also runs as the
 * store's journal-read callback, so the recorded files, stamps and watch descriptors are shared
 * between threads under `State::mutex`. Stopping goes through the eventfd, which the thread also
 * polls while it waits for the store's write lock.
 */
#include "watch/watch.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "config/config.h"
#include "editor/guard.h"
#include "editor/includes.h"
#include "log/log.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"

namespace movra::watch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Includes that include each other end here, as in the programs.
constexpr int kDepth = 32;

// Opens and reads are left out, so reading the journal raises no events of its own. IN_ONLYDIR
// makes a watch on a path that is not a directory fail with ENOTDIR, which `watchFolders` treats
// like a missing folder.
constexpr uint32_t kEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                             IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                             IN_ONLYDIR;

bool isPattern(std::string_view s) { return s.find_first_of("*?[{") != s.npos; }

// Follows symlinks, so the stamp of a link is that of its target. A failed stat gives the default
// stamp, and a file that stays missing therefore compares equal from one scan to the next.
Stamp stampOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

class Finder {
 public:
  explicit Finder(JournalFiles& out) : out_(out) {}

  // Walks with an explicit stack; a path already in `Files` is skipped, which ends include cycles.
  // A file at depth 32 is still recorded and watched, but its own include lines are not read.
  void Follow(const fs::path& journal) {
    std::vector<std::pair<fs::path, int>> todo{{fs::absolute(journal).lexically_normal(), 0}};
    while (!todo.empty()) {
      auto [path, depth] = std::move(todo.back());
      todo.pop_back();
      if (std::find(out_.Files.begin(), out_.Files.end(), path) != out_.Files.end()) continue;
      out_.Files.push_back(path);
      // Recorded before the file is read, so that a missing or unreadable file still has its
      // folder watched and its creation is noticed.
      addName(path);
      std::error_code ec;
      if (fs::is_symlink(path, ec)) {
        // Writing through a link raises events in the target's folder, not the link's, so both
        // names are watched. A dangling link has no canonical path and keeps just its own name.
        fs::path target = fs::canonical(path, ec);
        if (!ec) addName(target);
      }
      if (depth >= kDepth) continue;
      auto text = editor::ReadRegular(path);
      if (!text) continue;
      std::vector<fs::path> found;
      for (std::string_view target : editor::IncludeTargets(*text))
        for (std::string_view include : editor::IncludePaths(target))
          expand(path.parent_path(), include, found);
      // Depth first, in the order of the include lines.
      for (auto it = found.rbegin(); it != found.rend(); ++it) todo.emplace_back(*it, depth + 1);
    }
  }

 private:
  void addName(const fs::path& path) {
    out_.Folders[path.parent_path()].Names.insert(path.filename().string());
  }

  void expand(const fs::path& base, std::string_view target, std::vector<fs::path>& found) {
    editor::Included included = editor::IncludedPaths(base, target);
    if (included.Pattern && !isPattern(included.Pattern->parent_path().string()))
      out_.Folders[included.Pattern->parent_path()].Patterns.push_back(
          included.Pattern->filename().string());
    for (auto& file : included.Files) found.push_back(std::move(file));
  }

  JournalFiles& out_;
};

}  // namespace

// `folder` must be spelled as the key in `Folders`; paths are not resolved here. With flags 0,
// fnmatch lets `*` match a leading dot too.
bool JournalFiles::Concerns(const fs::path& folder, const std::string& name) const {
  auto it = Folders.find(folder);
  if (it == Folders.end()) return false;
  if (it->second.Names.count(name)) return true;
  return std::any_of(
      it->second.Patterns.begin(), it->second.Patterns.end(),
      [&](const std::string& p) { return ::fnmatch(p.c_str(), name.c_str(), 0) == 0; });
}

JournalFiles FindJournalFiles(const fs::path& journal) {
  JournalFiles files;
  if (!journal.empty()) Finder(files).Follow(journal);
  return files;
}

// Keeps the order of `Files`, so index i means the same file in both lists; `DescribeJournal` and
// `settle` depend on that.
std::vector<Stamp> Stamps(const JournalFiles& files) {
  std::vector<Stamp> stamps;
  stamps.reserve(files.Files.size());
  for (const auto& path : files.Files) stamps.push_back(stampOf(path));
  return stamps;
}

std::string DescribeJournal(const fs::path& journal) {
  fs::path path = fs::absolute(journal).lexically_normal();
  JournalFiles files = FindJournalFiles(path);
  std::vector<Stamp> stamps = Stamps(files);
  std::string text = "journal\t" + path.string() + "\n";
  for (size_t i = 0; i < files.Files.size(); ++i) {
    const Stamp& s = stamps[i];
    text += files.Files[i].string() + "\t" + (s.exists ? "1" : "0") + " " + std::to_string(s.ino) +
            " " + std::to_string(s.size) + " " + std::to_string(s.mtime) + " " +
            std::to_string(s.ctime) + "\n";
  }
  return text;
}

// Held by shared_ptr from the Watcher, its thread and the store's callback, so the descriptors
// close when the last of them lets go. The store is a plain reference and must outlive them all.
struct Watcher::State {
  State(store::Store& s, std::chrono::milliseconds q)
      : store(s), journal(fs::absolute(s.config().JournalPath())), quiet(q) {}
  ~State() {
    if (inotify >= 0) ::close(inotify);
    if (stop >= 0) ::close(stop);
  }

  store::Store& store;
  const fs::path journal;
  const std::chrono::milliseconds quiet;
  int inotify = -1;
  int stop = -1;

  std::mutex mutex;  // the members below
  JournalFiles files;
  std::vector<Stamp> stamps;
  // Several paths can lead to one directory, through a symlink for instance, and inotify gives
  // them the same descriptor; hence a list.
  std::map<int, std::vector<fs::path>> folders;  // by watch descriptor
  // For a folder that is missing, its nearest existing ancestor is watched
  // for the entry that leads to it, so that a folder removed and made again
  // is watched again: the names that lead to missing folders, by descriptor.
  std::map<int, std::set<std::string>> ancestors;

  // What the journal reads now, noted as read.
  void Renew() {
    // The disk is read before the mutex is taken, so a slow scan does not hold up `readEvents`.
    JournalFiles found = FindJournalFiles(journal);
    std::vector<Stamp> now = Stamps(found);
    std::lock_guard lock(mutex);
    files = std::move(found);
    stamps = std::move(now);
    watchFolders();
  }

  void Run() {
    std::optional<Clock::time_point> due;
    for (;;) {
      int timeout = -1;
      // Rounded up, or a remainder of 0.4 ms would become 0 and spin. Clamped at 0 because a
      // negative timeout makes poll wait without end, which is wanted just when nothing is due.
      if (due)
        timeout = int(std::max<int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count()));
      pollfd fds[2] = {{stop, POLLIN, 0}, {inotify, POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) {
        log::Error(std::string("The journal watch stopped: ") + std::strerror(errno));
        return;
      }
      if (fds[0].revents) return;
      // Every change that matters moves the sync to a quiet period after it.
      if ((fds[1].revents & POLLIN) && readEvents()) due = Clock::now() + quiet;
      // With a quiet time of 300 ms, events at 0 and 200 ms lead to one `settle` at 500 ms. Events
      // that arrive during `settle` wait in the inotify queue and start a new period.
      if (due && Clock::now() >= *due) {
        due.reset();
        if (!settle()) return;
      }
    }
  }

 private:
  // Under mutex. A folder that was removed and made again gets a new
  // descriptor.
  void watchFolders() {
    std::map<int, std::vector<fs::path>> next;
    std::map<int, std::set<std::string>> nextAncestors;
    for (const auto& [folder, entry] : files.Folders) {
      // Adding a directory that is already watched returns its existing descriptor, so this can be
      // repeated at will.
      int wd = ::inotify_add_watch(inotify, folder.c_str(), kEvents);
      if (wd >= 0) {
        next[wd].push_back(folder);
        continue;
      }
      if (errno != ENOENT && errno != ENOTDIR) continue;
      // If `/a/b/c` is wanted and just `/a` exists, the loop fails on `/a/b`, then watches `/a`
      // for the name `b`. It ends at the root, which has no relative part.
      for (fs::path missing = folder; missing.has_relative_path();) {
        fs::path parent = missing.parent_path();
        int up = ::inotify_add_watch(inotify, parent.c_str(), kEvents);
        if (up >= 0) {
          nextAncestors[up].insert(missing.filename().string());
          break;
        }
        if (errno != ENOENT && errno != ENOTDIR) break;
        missing = parent;
      }
    }
    std::set<int> before;
    for (const auto& [wd, paths] : folders) before.insert(wd);
    for (const auto& [wd, names] : ancestors) before.insert(wd);
    // Old watches go after the new ones are in place, so a folder that stays is watched without a
    // gap. The result is ignored, since the kernel has already dropped the watch of a deleted
    // directory.
    for (int wd : before)
      if (!next.count(wd) && !nextAncestors.count(wd)) ::inotify_rm_watch(inotify, wd);
    folders = std::move(next);
    ancestors = std::move(nextAncestors);
  }

  // Whether any waiting event may concern the journal.
  bool readEvents() {
    alignas(inotify_event) char buffer[1 << 16];
    bool concerns = false;
    for (;;) {
      ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mutex);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += ssize_t(sizeof(inotify_event) + event->len);
        // Once one event concerns the journal the rest are skipped over but still read, so that
        // the queue is drained.
        if (concerns) continue;
        // An overflow means events were lost, so a change is assumed. IN_IGNORED also follows our
        // own inotify_rm_watch; that descriptor is in neither map by then and does not count.
        if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
          concerns =
              event->mask & IN_Q_OVERFLOW || folders.count(event->wd) || ancestors.count(event->wd);
          continue;
        }
        if (event->len == 0) continue;
        // The kernel pads the name with null bytes; building from the C string drops them.
        std::string name(event->name);
        if (auto up = ancestors.find(event->wd); up != ancestors.end() && up->second.count(name)) {
          concerns = true;
          continue;
        }
        auto it = folders.find(event->wd);
        if (it == folders.end()) continue;
        concerns = std::any_of(it->second.begin(), it->second.end(), [&](const fs::path& folder) {
          return files.Concerns(folder, name);
        });
      }
    }
    return concerns;
  }

  // Doubles as the pause between two tries for the lock. Nothing reads the eventfd, so once
  // written it stays readable for `Run` as well.
  bool stopping(std::chrono::milliseconds wait) {
    pollfd fd{stop, POLLIN, 0};
    return ::poll(&fd, 1, int(wait.count())) > 0;
  }

  // Syncs, as "Sync Journal" does, when the files differ from what the last
  // journal sync read. False when the watcher stops meanwhile.
  bool settle() {
    std::unique_lock lock(store.WriteLock(), std::defer_lock);
    // A blocking lock would keep `~Watcher` waiting in join for as long as another holder has the
    // store. Once taken, the lock is kept through the sync.
    while (!lock.try_lock())
      if (stopping(std::chrono::milliseconds(100))) return false;
    // Watched again first: a folder made again is seen from here on, and
    // what was written into it before shows in the stamps.
    {
      std::lock_guard guard(mutex);
      watchFolders();
    }
    JournalFiles found = FindJournalFiles(journal);
    std::vector<Stamp> now = Stamps(found);
    {
      // Released before `sync::Run`: a journal sync calls `Renew`, which takes this non-recursive
      // mutex on the same thread.
      std::lock_guard guard(mutex);
      if (found.Files == files.Files && now == stamps) return true;
    }
    log::Info("The journal changed");
    try {
      sync::Run(store, sync::RequestSteps(true, false, false));
    } catch (const std::exception& e) {
      // The failed sync kept the old data; the store holds the error.
      log::Error(e.what());
    }
    return true;
  }
};

Watcher::Watcher(store::Store& store, std::chrono::milliseconds quiet)
    : state_(std::make_shared<State>(store, quiet)) {
  // Non-blocking because `readEvents` reads until the queue is empty; a blocking read would hang
  // there.
  state_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  state_->stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state_->inotify < 0 || state_->stop < 0) {
    log::Warn(std::string("Changes to the journal are not followed: ") + std::strerror(errno));
    return;
  }
  state_->Renew();
  // Captures the shared state rather than `this`, so a callback already running while the Watcher
  // is destroyed still has valid data.
  store.OnJournalRead([state = state_] { state->Renew(); });
  thread_ = std::thread([state = state_] { state->Run(); });
}

// An unstarted thread means setup failed before a callback was registered, so there is nothing to
// undo. Otherwise the callback is removed, the eventfd wakes the thread, and join waits out a sync
// in progress.
Watcher::~Watcher() {
  if (!thread_.joinable()) return;
  state_->store.OnJournalRead({});
  uint64_t one = 1;
  if (::write(state_->stop, &one, sizeof one) < 0) log::Error(std::strerror(errno));
  thread_.join();
}

}  // namespace movra::watch
