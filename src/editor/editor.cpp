/*
 * Serves the journal folder to an editor: it lists and reads journal files, validates text, saves
 * it with a backup and deletes backups. Requests that carry a name pass through CheckName and
 * StaysInside, the first judging the spelling and the second where a link leads, before the file
 * is read or changed. A save runs validateFile first, then backupAndReplace and the sync under the
 * store's write lock and the exclusive side of JournalChange. GetFiles holds the shared side of
 * that lock, so files and postings in its answer belong together. ListingStamp condenses the
 * folder's state into a string that can be compared without reading file contents.
 */
#include "editor/editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>

#include "config/config.h"
#include "editor/guard.h"
#include "editor/temporary.h"
#include "log/log.h"
#include "service/postings.h"
#include "store/store.h"
#include "sync/sync.h"
#include "utils/error.h"
#include "utils/result.h"

namespace movra::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJournalSuffix = ".ledger";
// A backup name ends in digits, not in the journal suffix, so isJournalName rejects it and backups
// are not listed as journals of their own.
constexpr std::string_view kBackupInfix = ".backup.";

Failure badRequest(const std::string& message) { return Failure(ErrorCode::InvalidInput, message); }

Failure leadsOutside(const std::string& name) {
  return badRequest(name + " is a link that leads outside the journal's folder");
}

// "YYYY-MM-DD-HH-MM-SS.mmm": digits at fixed places, "-" and "." between.
bool isStamp(std::string_view s) {
  // A 'd' stands for one digit and other characters stand for themselves. Only the shape is
  // tested, not the ranges, so a month of 99 passes.
  static constexpr std::string_view shape = "dddd-dd-dd-dd-dd-dd.ddd";
  if (s.size() != shape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
  }
  return true;
}

bool isJournalName(std::string_view name) { return name.ends_with(kJournalSuffix); }

// The backup names of the journal file `name` found in dir, newest first.
std::vector<std::string> backupsOf(const fs::path& dir, const std::string& name) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code overloads keep a failing directory from throwing: the loop ends and the names
  // found so far are returned.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (IsBackupOf(entry, name) && StaysInside(dir, it->path())) found.push_back(std::move(entry));
  }
  // The names share one prefix and have stamps of fixed width, so descending byte order is newest
  // first.
  std::sort(found.begin(), found.end(), std::greater<>());
  return found;
}

bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  // A dangling link or a failing status call gives false, the same as a missing file.
  return fs::is_regular_file(path, ec);  // follows symbolic links
}

Result<std::string> readWhole(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<std::string>::Fail(SystemError("open", path, errno), ErrorCode::IO);
  std::string content;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal may interrupt the read before any data arrives; that is no failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved first because close may overwrite it.
      int err = errno;
      ::close(fd);
      return Result<std::string>::Fail(SystemError("read", path, err), ErrorCode::IO);
    }
    if (n == 0) break;
    content.append(buffer, size_t(n));
  }
  ::close(fd);
  return Result<std::string>::Ok(std::move(content));
}

std::optional<std::string> syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", dir, errno);
  int rc = ::fsync(fd);
  // Kept before close can change errno; it has meaning only when rc is not zero.
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; the rename itself is done.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return SystemError("sync", dir, err);
  return std::nullopt;
}

// Replaces the file at target with content so that a crash leaves either the
// old or the new file: the text goes to a temporary file beside it, is
// flushed to disk with the given owner and permission bits, and is renamed
// over the target; then the directory entry is flushed.
std::optional<std::string> replaceFile(const fs::path& target, std::string_view content,
                                       const struct stat& like) {
  fs::path dir = target.parent_path();
  // A target without a directory part has an empty parent, which could not be opened as a
  // directory.
  if (dir.empty()) dir = ".";
  // The temporary file has to be in the target's own directory, because a rename cannot cross file
  // systems.
  auto temp = TemporaryFile::Create(dir);
  if (temp.error()) return temp.error();
  if (auto err = temp.Write(content)) return err;
  // Keeps the owner where the process may (a no-op for the owner itself).
  if (::fchown(temp.fd(), like.st_uid, like.st_gid) != 0 && errno != EPERM)
    return SystemError("chown", temp.path(), errno);
  // Set after the owner, since changing the owner may clear the set-user-ID and set-group-ID bits.
  // The mask drops the file type bits from st_mode.
  if (::fchmod(temp.fd(), like.st_mode & 07777) != 0)
    return SystemError("chmod", temp.path(), errno);
  // The content must reach the disk before the rename does; otherwise a crash could leave the
  // target's name on an incomplete file.
  if (::fsync(temp.fd()) != 0) return SystemError("sync", temp.path(), errno);
  if (auto err = temp.RenameTo(target)) return err;
  // Only a warning, because the new content is already in place and an error would tell the caller
  // that nothing was replaced.
  if (auto err = syncDirectory(dir)) log::Warn(*err);
  return std::nullopt;
}

// Backs up the journal file at path and replaces it with content. A symbolic
// link (one that stays in the folder: SaveFile refuses the others) is
// written through to its target; the backup sits beside the link.
std::optional<std::string> backupAndReplace(const fs::path& dir, const std::string& name,
                                            const std::string& content) {
  fs::path path = dir / name;
  std::error_code ec;
  // Resolving the link first makes the later rename replace the file it points to; renaming over
  // the link itself would turn it into a plain file.
  fs::path target = fs::canonical(path, ec);  // saving never creates a file
  if (ec) return "stat " + path.string() + ": " + ec.message();
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return SystemError("stat", target, errno);
  if (!S_ISREG(st.st_mode)) return target.string() + " is not a regular file";
  auto current = readWhole(target);
  if (!current.ok()) return current.message();
  fs::path backup =
      dir / (name + std::string(kBackupInfix) + BackupStamp(std::chrono::system_clock::now()));
  // The backup comes first: if it fails, the function returns with the target untouched. Both
  // files get the owner and mode of the current one through st.
  if (auto err = replaceFile(backup, current.value, st)) return err;
  return replaceFile(target, content, st);
}

bool writeStrings(json::Writer& w, const std::vector<std::string>& values) {
  if (!w.StartArray()) return false;
  for (const auto& v : values)
    if (!json::String(w, v)) return false;
  return w.EndArray();
}

// Reading a file the name test accepted: 404 when it is not there.
Answer<LedgerFile> readNamed(const fs::path& dir, const std::string& name, bool withVersions) {
  fs::path path = dir / name;
  // Tested before existence, so a link out of the folder gets the same refusal whether or not its
  // target exists.
  if (!StaysInside(dir, path)) return {{}, leadsOutside(name)};
  if (!isRegularFile(path)) return {{}, Failure(ErrorCode::NotFound, "file not found: " + name)};
  return withVersions ? readLedgerFileWithVersions(dir, path) : readLedgerFile(path);
}

}  // namespace

bool WriteJSON(json::Writer& w, const LedgerFile& f) {
  if (!(w.StartObject() && json::Key(w, "name") && json::String(w, f.Name) &&
        json::Key(w, "content") && json::String(w, f.Content) && json::Key(w, "versions")))
    return false;
  // Absent versions are written as null and an empty list as [], so a reader can tell "not looked
  // up" from "no backups".
  if (!f.Versions) {
    if (!w.Null()) return false;
  } else if (!writeStrings(w, *f.Versions)) {
    return false;
  }
  return w.EndObject();
}

bool WriteJSON(json::Writer& w, const Files& f) {
  if (!(w.StartObject() && json::Key(w, "files") && w.StartArray())) return false;
  for (const auto& file : f.Files)
    if (!WriteJSON(w, file)) return false;
  return w.EndArray() && json::Key(w, "accounts") && writeStrings(w, f.Accounts) &&
         json::Key(w, "payees") && writeStrings(w, f.Payees) && json::Key(w, "commodities") &&
         writeStrings(w, f.Commodities) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const SaveResult& r) {
  if (!(w.StartObject() && json::Key(w, "errors") && ledger::WriteJSON(w, r.Errors) &&
        json::Key(w, "saved") && w.Bool(r.Saved)))
    return false;
  // The "file" key is left out, not written as null, when nothing was saved.
  if (r.File && !(json::Key(w, "file") && WriteJSON(w, *r.File))) return false;
  return w.EndObject();
}

fs::path JournalDir(const config::Config& config) {
  fs::path dir = fs::path(config.JournalPath()).parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// An empty result means the name is accepted; callers return the failure when there is one.
std::optional<Failure> CheckName(std::string_view name, NameUse use) {
  if (name.empty() || name == "." || name == "..")
    return badRequest("invalid file name: \"" + std::string(name) + "\"");
  // A slash would reach into another directory, and a zero byte would cut the name short when it
  // is passed on as a C string.
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return badRequest("file name must not contain a directory: " + std::string(name));
  if (isJournalName(name)) return std::nullopt;
  if (use == NameUse::JournalOrBackup) {
    // The last infix splits the name: in "a.ledger.backup.2023-06-28-14-05-09.123" it is at 8, so
    // "a.ledger" is tested as the journal the backup belongs to.
    size_t at = name.rfind(kBackupInfix);
    if (at != std::string_view::npos && IsBackupOf(name, name.substr(0, at))) return std::nullopt;
  }
  return badRequest("not a journal file name: " + std::string(name));
}

bool IsBackupOf(std::string_view entry, std::string_view name) {
  if (!isJournalName(name) || !entry.starts_with(name)) return false;
  // Each step strips what has matched, so the journal's own name fails here: nothing is left to
  // hold the infix.
  entry.remove_prefix(name.size());
  if (!entry.starts_with(kBackupInfix)) return false;
  return isStamp(entry.substr(kBackupInfix.size()));
}

std::string BackupStamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch());
  // Rounding down, together with the double remainder below, keeps times before 1970 consistent:
  // -1 ms becomes second -1 and millisecond 999, not a negative field.
  std::time_t seconds = std::time_t(floor<std::chrono::seconds>(ms).count());
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                int((ms.count() % 1000 + 1000) % 1000));
  return text;
}

Answer<LedgerFile> readLedgerFile(const fs::path& path) {
  auto content = readWhole(path);
  if (!content.ok()) return {{}, content.error};
  return {LedgerFile{path.filename().string(), std::move(content.value), std::nullopt}, {}};
}

Answer<LedgerFile> readLedgerFileWithVersions(const fs::path& dir, const fs::path& path) {
  auto file = readLedgerFile(path);
  // Looked up by the file's last path element, so path should name the entry in dir and not the
  // target of a link.
  if (file.ok()) file.value.Versions = backupsOf(dir, file.value.Name);
  return file;
}

Answer<Files> GetFiles(store::Store& store) {
  // Taken before the read guard and held until the listing is complete, which keeps SaveFile from
  // replacing a file between the postings and the contents.
  std::shared_lock unchanged(store.JournalChange());
  store::Store::ReadGuard guard(store);
  return ListFiles(store);
}

Answer<Files> ListFiles(store::Store& store) {
  Files files;
  auto snapshot = service::LoadPostingSnapshot(store);
  files.Accounts = snapshot->accounts;
  files.Payees = snapshot->payees;
  files.Commodities = snapshot->commodities;

  fs::path dir = JournalDir(store.config());
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (isJournalName(name) && isRegularFile(it->path()) && StaysInside(dir, it->path()))
      names.push_back(std::move(name));
  }
  // The loop also ends on an error, so this check separates a complete listing from a broken one;
  // a partial list is not returned.
  if (ec) {
    std::string message = SystemError("list", dir, ec.value());
    if (ec == std::errc::no_such_file_or_directory)
      message += " (the folder of journal_path in the configuration does not exist)";
    return {{}, Failure(ErrorCode::IO, message)};
  }
  // Directory order is unspecified; sorting gives the same answer for the same folder.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    auto file = readLedgerFileWithVersions(dir, dir / name);
    // One unreadable file fails the whole listing instead of silently dropping out of it.
    if (!file.ok()) return {{}, file.failure};
    files.Files.push_back(std::move(file.value));
  }
  return {std::move(files), {}};
}

std::optional<std::string> ListingStamp(const config::Config& config) {
  fs::path dir = JournalDir(config);
  std::error_code ec;
  // Where links lead decides what is listed.
  std::string stamp = fs::weakly_canonical(fs::absolute(dir, ec), ec).string();
  std::vector<std::string> names;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    size_t at = name.rfind(kBackupInfix);
    if (isJournalName(name) || (at != name.npos && IsBackupOf(name, name.substr(0, at))))
      names.push_back(std::move(name));
  }
  // The error number goes into the stamp, so it changes once the folder can be listed or fails in
  // another way.
  if (ec) return stamp + "\nunlisted " + std::to_string(ec.value());
  // Without a fixed order, an unchanged folder could give two different stamps.
  std::sort(names.begin(), names.end());

  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  bool settled = true;
  auto add = [&](const struct stat& st) {
    // A change within the clock step of the file system keeps the times.
    int64_t step = st.st_ctim.tv_nsec == 0 && st.st_mtim.tv_nsec == 0 ? 2'000'000'000 : 100'000'000;
    // In nanoseconds: a change at 10.95 s seen at 11.00 s gives 1,000,000,000 - 950,000,000 =
    // 50,000,000, below the 100 ms step, so the stamp is withheld.
    int64_t age = (int64_t(now.tv_sec) - st.st_ctim.tv_sec) * 1'000'000'000 +
                  (now.tv_nsec - st.st_ctim.tv_nsec);
    // The lower bound lets a file dated well into the future, as after the clock was set back,
    // count as settled instead of blocking stamps until that time comes.
    if (age < step && age > -step) settled = false;
    // The change time is included because a program can set the modification time back after
    // writing, while doing so updates the change time.
    stamp += ' ' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
             std::to_string(st.st_mode) + ' ' + std::to_string(st.st_size) + ' ' +
             std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ' ' +
             std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
  };
  for (const auto& name : names) {
    fs::path path = dir / name;
    stamp += '\n' + name;
    struct stat st {};
    // lstat describes the link itself, so repointing a link shows even when both targets look
    // alike.
    if (::lstat(path.c_str(), &st) != 0) {
      // The entry vanished after the directory was read; its name stays in the stamp with this
      // mark.
      stamp += " gone";
      continue;
    }
    add(st);
    if (!S_ISLNK(st.st_mode)) continue;
    stamp += " -> " + fs::weakly_canonical(path, ec).string();
    // Editing the target leaves the link's own status alone, so the target's is added as well. A
    // dangling link contributes only its destination.
    if (::stat(path.c_str(), &st) == 0) add(st);
  }
  if (!settled) return std::nullopt;
  return stamp;
}

Answer<LedgerFile> GetFile(const store::Store& store, const std::string& name) {
  if (auto refused = CheckName(name, NameUse::JournalOrBackup)) return {{}, refused};
  return readNamed(JournalDir(store.config()), name, false);
}

Answer<ledger::ValidationResult> validateFile(const store::Store& store, const std::string& name,
                                              const std::string& content) {
  fs::path dir = JournalDir(store.config());
  // The include lines of the file that the text replaces may stay.
  std::string saved;
  // A refused name does not end the validation here; saved just stays empty, and no include line
  // is then excused as already present. An unreadable file has the same effect.
  if (!CheckName(name, NameUse::Journal) && StaysInside(dir, dir / name) &&
      isRegularFile(dir / name)) {
    auto current = readWhole(dir / name);
    if (current.ok()) saved = std::move(current.value);
  }
  if (auto refused = CheckJournalText(content, dir, saved))
    return {{}, badRequest(refused->message)};

  // Removed on every way out, a failing backend included.
  auto temp = TemporaryFile::Create(dir);
  // Failures to set up the temporary file are thrown, not put in the Answer, so callers, SaveFile
  // among them, must expect an exception too.
  if (temp.error()) throw movra::Error(ErrorCode::IO, *temp.error());
  if (auto err = temp.Write(content)) throw movra::Error(ErrorCode::IO, *err);
  return {ledger::Cli(store.config())->ValidateFile(temp.path().string()), {}};
}

Answer<SaveResult> SaveFile(store::Store& store, const std::string& name,
                            const std::string& content) {
  if (auto refused = CheckName(name, NameUse::Journal)) return {{}, refused};
  fs::path dir = JournalDir(store.config());
  if (!StaysInside(dir, dir / name)) return {{}, leadsOutside(name)};
  // Runs before the locks are taken, so a slow backend does not hold up other users of the store.
  auto validation = validateFile(store, name, content);
  if (!validation.ok()) return {{}, validation.failure};
  SaveResult result;
  result.Errors = std::move(validation.value.errors);
  // Text the backend rejects is a normal answer: the errors are returned with Saved still false,
  // and the file on disk is untouched.
  if (validation.value.error) return {std::move(result), {}};

  {
    std::lock_guard lock(store.WriteLock());
    // Taken after the write lock; code that needs both must keep this order, or two threads could
    // each wait for the other.
    std::unique_lock changing(store.JournalChange());
    if (auto err = backupAndReplace(dir, name, content)) {
      log::Warn(*err);
      return {std::move(result), {}};
    }
    // Runs with both locks still held, so GetFiles cannot pair the new text with postings from
    // before the sync.
    sync::Run(store, sync::RequestSteps(true, false, false));
  }
  auto file = readLedgerFileWithVersions(dir, dir / name);
  if (!file.ok()) return {{}, file.failure};
  result.Saved = true;
  result.File = std::move(file.value);
  return {std::move(result), {}};
}

Answer<Deletion> DeleteBackups(const store::Store& store, const std::string& name) {
  if (auto refused = CheckName(name, NameUse::Journal)) return {{}, refused};
  fs::path dir = JournalDir(store.config());
  if (!StaysInside(dir, dir / name)) return {{}, leadsOutside(name)};
  if (!isRegularFile(dir / name))
    return {{}, Failure(ErrorCode::NotFound, "file not found: " + name)};
  Deletion deletion;
  std::optional<Failure> failure;
  for (const auto& backup : backupsOf(dir, name)) {
    fs::path path = dir / backup;
    // For a link this removes the entry in the folder, not the file it points to.
    if (::unlink(path.c_str()) == 0) {
      deletion.Deleted.push_back(backup);
    } else if (!failure) {
      // Only the first failure is kept, while the loop goes on to the remaining backups.
      failure = Failure(ErrorCode::IO, SystemError("remove", path, errno));
    }
  }
  // Value and failure are both filled here, so a caller can report what was deleted even though
  // ok() is false.
  if (failure) return {std::move(deletion), failure};
  // Read again after the deletions, so Versions shows what is in the folder now and not the list
  // that was just worked through.
  auto file = readNamed(dir, name, true);
  if (!file.ok()) return {std::move(deletion), file.failure};
  deletion.File = std::move(file.value);
  return {std::move(deletion), {}};
}

}  // namespace movra::editor
