#include "editor/editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <semaphore>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <utility>

#include "config/config.h"
#include "editor/guard.h"
#include "editor/includes.h"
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

// FNV-1a over a text given in pieces.
struct Fnv {
  uint64_t hash = 14695981039346656037ull;
  size_t size = 0;
  void Add(std::string_view piece) {
    for (unsigned char c : piece) hash = (hash ^ c) * 1099511628211ull;
    size += piece.size();
  }
  std::string Text() const {
    char text[48];
    std::snprintf(text, sizeof text, "%zu-%016llx", size, (unsigned long long)hash);
    return text;
  }
};

Result<std::string> readWhole(const fs::path& path) {
  auto file = Open(path);
  if (!file.ok()) return std::move(*file.error);
  std::string content;
  // Room for the whole text at once: grown by doubling, a journal of tens
  // of megabytes would be held twice over at the last step.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) content.reserve(size_t(st.st_size));
  auto read = file.value.Read([&](std::string_view piece) {
    content.append(piece);
    return true;
  });
  if (!read.ok()) return std::move(*read.error);
  return Result<std::string>::Ok(std::move(content));
}

Status syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure(ErrorCode::IO, SystemError("open", dir, errno));
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; the rename itself is done.
  if (rc != 0 && err != EINVAL && err != ENOTSUP)
    return Failure(ErrorCode::IO, SystemError("sync", dir, err));
  return OK();
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Replaces the file at target with content so that a crash leaves either the
// old or the new file: the text goes to a temporary file beside it, is
// flushed to disk with the given owner and permission bits, and is renamed
// over the target; then the directory entry is flushed. With `unchanged`,
// a target that another program changed while the text was written (its
// status no longer the one read) is left as it is and `changed` set.
Status replaceFile(const fs::path& target, std::string_view content, const struct stat& like,
                   const struct stat* unchanged = nullptr, bool* changed = nullptr) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  auto temp = TemporaryFile::Create(dir);
  if (temp.error()) return Failure(ErrorCode::IO, *temp.error());
  MOVRA_TRY(temp.Write(content));
  // Keeps the owner where the process may (a no-op for the owner itself).
  if (::fchown(temp.fd(), like.st_uid, like.st_gid) != 0 && errno != EPERM)
    return Failure(ErrorCode::IO, SystemError("chown", temp.path(), errno));
  if (::fchmod(temp.fd(), like.st_mode & 07777) != 0)
    return Failure(ErrorCode::IO, SystemError("chmod", temp.path(), errno));
  if (::fsync(temp.fd()) != 0)
    return Failure(ErrorCode::IO, SystemError("sync", temp.path(), errno));
  if (unchanged) {
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0 || !sameFile(now, *unchanged)) {
      *changed = true;
      return OK();
    }
  }
  MOVRA_TRY(temp.RenameTo(target));
  if (auto synced = syncDirectory(dir); !synced.ok()) log::Warn(synced.message());
  return OK();
}

// A journal file as it is on disk now: where a link (one that stays in the
// folder: the callers refuse the others) leads, its status and its text.
struct OnDisk {
  fs::path target;
  struct stat st {};
  std::string content;
};

// The file `name` of dir, or why it cannot be read; saving never creates a
// file, so a missing one is NotFound.
Result<OnDisk> readOnDisk(const fs::path& dir, const std::string& name) {
  fs::path path = dir / name;
  OnDisk file;
  std::error_code ec;
  file.target = fs::canonical(path, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory)
      return Failure(ErrorCode::NotFound, "file not found: " + name);
    return Failure(ErrorCode::IO, "stat " + path.string() + ": " + ec.message());
  }
  if (::stat(file.target.c_str(), &file.st) != 0)
    return Failure(ErrorCode::IO, SystemError("stat", file.target, errno));
  if (!S_ISREG(file.st.st_mode))
    return Failure(ErrorCode::InvalidInput, name + " is not a regular file");
  MOVRA_ASSIGN_OR_RETURN(file.content, readWhole(file.target));
  return file;
}

// Why the file may not be replaced: one whose mode gives nobody the right
// to write is the user's way of keeping it as it is (the server may be
// able to replace it anyway, as root can).
std::optional<std::string> readOnly(const std::string& name, const OnDisk& file) {
  if ((file.st.st_mode & 0222) != 0 && ::access(file.target.c_str(), W_OK) == 0) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", unsigned(file.st.st_mode & 07777));
  return name + " is read-only (mode " + mode +
         "); movra does not replace it. Make it writable to save from the editor.";
}

// Backs up the file's current text and replaces it with content. A link is
// written through to its target; the backup sits beside the link. A file
// that another program changed meanwhile is not replaced: `changed` says so.
Status backupAndReplace(const fs::path& dir, const std::string& name, const OnDisk& file,
                        const std::string& content, bool& changed) {
  fs::path backup =
      dir / (name + std::string(kBackupInfix) + BackupStamp(std::chrono::system_clock::now()));
  MOVRA_TRY(replaceFile(backup, file.content, file.st));
  return replaceFile(file.target, content, file.st, &file.st, &changed);
}

SaveResult refused(int status, std::string error) {
  SaveResult result;
  result.Status = status;
  result.Error = std::move(error);
  return result;
}

bool writeStrings(json::Writer& w, const std::vector<std::string>& values) {
  if (!w.StartArray()) return false;
  for (const auto& v : values)
    if (!json::String(w, v)) return false;
  return w.EndArray();
}

// The path of a file the name test accepted: 404 when it is not there.
Result<fs::path> existing(const fs::path& dir, const std::string& name) {
  fs::path path = dir / name;
  if (!StaysInside(dir, path)) return leadsOutside(name);
  if (!isRegularFile(path)) return Failure(ErrorCode::NotFound, "file not found: " + name);
  return path;
}

}  // namespace

bool WriteJSON(json::Writer& w, const LedgerFile& f) {
  if (!(w.StartObject() && json::Key(w, "name") && json::String(w, f.Name) &&
        json::Key(w, "content") && json::String(w, f.Content) && json::Key(w, "versions")))
    return false;
  if (!f.Versions) {
    if (!w.Null()) return false;
  } else if (!writeStrings(w, *f.Versions)) {
    return false;
  }
  return json::Key(w, "hash") && json::String(w, f.Hash) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Files& f) {
  if (!(w.StartObject() && json::Key(w, "files") && w.StartArray())) return false;
  for (const auto& file : f.Files)
    if (!WriteJSON(w, file)) return false;
  return w.EndArray() && json::Key(w, "accounts") && writeStrings(w, f.Accounts) &&
         json::Key(w, "payees") && writeStrings(w, f.Payees) && json::Key(w, "commodities") &&
         writeStrings(w, f.Commodities) && w.EndObject();
}

namespace {

// Appends the JSON text the writer makes of one value.
template <class Write>
bool appendJSON(std::string& out, Write write) {
  std::string text;
  if (!json::Serialize(text, write)) return false;
  out += text;
  return true;
}

}  // namespace

bool WriteJSON(std::string& out, const ListedFile& file, const json::Take& take) {
  // The members and order of the writer's form above; the content, nearly
  // all of the text, is escaped a piece at a time as it is read (the writer
  // escapes each byte on its own, so that pieces join to the whole).
  out += "{\"name\":";
  if (!appendJSON(out, [&](json::Writer& w) { return json::String(w, file.Name); })) return false;
  out += ",\"content\":\"";
  Fnv hash;
  bool written = true;
  Status read = file.File.Read([&](std::string_view piece) {
    hash.Add(piece);
    std::string escaped;
    written = json::Serialize(escaped, [&](json::Writer& w) { return json::String(w, piece); });
    if (written) {
      out.append(escaped, 1, escaped.size() - 2);
      written = json::HandOver(out, take);
    }
    return written;
  });
  if (!read.ok()) log::Error(read.message());
  if (!read.ok() || !written) return false;
  out += "\",\"versions\":";
  if (!file.Versions)
    out += "null";
  else if (!appendJSON(out, [&](json::Writer& w) { return writeStrings(w, *file.Versions); }))
    return false;
  out += ",\"hash\":";
  if (!appendJSON(out, [&](json::Writer& w) { return json::String(w, hash.Text()); })) return false;
  out += '}';
  return true;
}

bool WriteJSON(std::string& out, const Listing& listing, const json::Take& take) {
  out += "{\"files\":[";
  for (size_t i = 0; i < listing.Files.size(); ++i) {
    if (i > 0) out += ',';
    if (!WriteJSON(out, listing.Files[i], take)) return false;
  }
  out += "],\"accounts\":";
  if (!appendJSON(out, [&](json::Writer& w) { return writeStrings(w, listing.Accounts); }))
    return false;
  out += ",\"payees\":";
  if (!appendJSON(out, [&](json::Writer& w) { return writeStrings(w, listing.Payees); }))
    return false;
  out += ",\"commodities\":";
  if (!appendJSON(out, [&](json::Writer& w) { return writeStrings(w, listing.Commodities); }))
    return false;
  out += '}';
  return true;
}

bool WriteJSON(json::Writer& w, const SaveResult& r) {
  if (!(w.StartObject() && json::Key(w, "errors") && ledger::WriteJSON(w, r.Errors) &&
        json::Key(w, "saved") && w.Bool(r.Saved)))
    return false;
  if (r.File && !(json::Key(w, "file") && WriteJSON(w, *r.File))) return false;
  if (r.SyncError && !(json::Key(w, "sync_error") && json::String(w, *r.SyncError))) return false;
  if (r.Error && !(json::Key(w, "error") && json::String(w, *r.Error))) return false;
  if (r.Sent && !(json::Key(w, "content") && json::String(w, *r.Sent))) return false;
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

std::string ContentHash(std::string_view content) {
  Fnv hash;
  hash.Add(content);
  return hash.Text();
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status OpenFile::Read(const std::function<bool(std::string_view piece)>& each) const {
  char buffer[1 << 16];
  // From the start at every call, whoever read the file before.
  off_t at = 0;
  while (true) {
    ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(ErrorCode::IO, SystemError("read", path_, errno));
    if (n == 0) return OK();
    at += n;
    if (!each(std::string_view(buffer, size_t(n)))) return OK();
  }
}

Result<OpenFile> Open(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Result<OpenFile>::Fail(SystemError("open", path, errno), ErrorCode::IO);
  return Result<OpenFile>::Ok(OpenFile(path, fd));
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

Result<LedgerFile> ReadLedgerFile(const fs::path& path) {
  MOVRA_ASSIGN_OR_RETURN(std::string content, readWhole(path));
  std::string hash = ContentHash(content);
  return LedgerFile{path.filename().string(), std::move(content), std::nullopt, std::move(hash)};
}

Result<LedgerFile> ReadLedgerFileWithVersions(const fs::path& dir, const fs::path& path) {
  auto file = ReadLedgerFile(path);
  if (file.ok()) file.value.Versions = backupsOf(dir, file.value.Name);
  return file;
}

Result<Files> GetFiles(store::Store& store) {
  std::shared_lock unchanged(store.JournalChange());
  store::Store::ReadGuard guard(store);
  MOVRA_ASSIGN_OR_RETURN(Listing listing, ListFiles(store));
  Files files;
  for (auto& listed : listing.Files) {
    std::string content;
    MOVRA_TRY(listed.File.Read([&](std::string_view piece) {
      content.append(piece);
      return true;
    }));
    std::string hash = ContentHash(content);
    files.Files.push_back(
        {std::move(listed.Name), std::move(content), std::move(listed.Versions), std::move(hash)});
  }
  files.Accounts = std::move(listing.Accounts);
  files.Payees = std::move(listing.Payees);
  files.Commodities = std::move(listing.Commodities);
  return files;
}

Result<Listing> ListFiles(store::Store& store) {
  Listing listing;
  auto snapshot = store.Current()->postings;
  listing.Accounts = snapshot->accounts;
  listing.Payees = snapshot->payees;
  listing.Commodities = snapshot->commodities;

  fs::path dir = JournalDir(store.config());
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (isJournalName(name) && isRegularFile(it->path()) && StaysInside(dir, it->path()))
      names.push_back(std::move(name));
  }
  if (ec) {
    std::string message = SystemError("list", dir, ec.value());
    if (ec == std::errc::no_such_file_or_directory)
      message += " (the folder of journal_path in the configuration does not exist)";
    return Failure(ErrorCode::IO, message);
  }
  std::sort(names.begin(), names.end());
  // Opened now, so that a file that cannot be read fails the answer before
  // any of it is written.
  for (auto& name : names) {
    MOVRA_ASSIGN_OR_RETURN(OpenFile file, Open(dir / name));
    std::vector<std::string> versions = backupsOf(dir, name);
    listing.Files.push_back({std::move(name), std::move(versions), std::move(file)});
  }
  return listing;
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

Result<LedgerFile> GetFile(const store::Store& store, const std::string& name) {
  MOVRA_ASSIGN_OR_RETURN(ListedFile file, OpenNamedFile(store, name));
  std::string content;
  MOVRA_TRY(file.File.Read([&](std::string_view piece) {
    content.append(piece);
    return true;
  }));
  std::string hash = ContentHash(content);
  return LedgerFile{std::move(file.Name), std::move(content), std::nullopt, std::move(hash)};
}

Result<ListedFile> OpenNamedFile(const store::Store& store, const std::string& name) {
  if (auto refused = CheckName(name, NameUse::JournalOrBackup)) return *refused;
  MOVRA_ASSIGN_OR_RETURN(fs::path path, existing(JournalDir(store.config()), name));
  MOVRA_ASSIGN_OR_RETURN(OpenFile file, Open(path));
  return ListedFile{name, std::nullopt, std::move(file)};
}

namespace {

// At most this many validations run at once; more wait a moment, then are
// refused (each may take a program of gigabytes for minutes).
constexpr int kValidations = 2;
constexpr auto kValidationWait = std::chrono::seconds(2);
std::counting_semaphore<kValidations> validations(kValidations);

struct ValidationSlot {
  bool held = validations.try_acquire_for(kValidationWait);
  ~ValidationSlot() {
    if (held) validations.release();
  }
};

// The names of the copies in a program's message are those of their originals.
std::string originalNames(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [copy, original] : names)
    for (size_t at = text.find(copy); at != text.npos; at = text.find(copy, at + original.size()))
      text.replace(at, copy.size(), original);
  return text;
}

// The configured program over text alone, on a temporary file in dir (so
// that its relative includes resolve).
Result<ledger::ValidationResult> validateAlone(const store::Store& store, const fs::path& dir,
                                               const std::string& content) {
  // Removed on every way out, a failing backend included.
  auto temp = TemporaryFile::Create(dir);
  if (temp.error()) return Failure(ErrorCode::IO, *temp.error());
  MOVRA_TRY(temp.Write(content));
  return ledger::Cli(store.config())->ValidateFile(temp.path().string());
}

// The journal's failure with content in place of its file self, once the
// text has been found to read alone.
ledger::ValidationResult wholeFailure(const store::Store& store, const fs::path& self,
                                      const ledger::ValidationResult& whole,
                                      const std::map<std::string, std::string>& names) {
  constexpr size_t kShown = 8 << 10;
  std::string output = originalNames(whole.output, names);
  if (output.size() > kShown) output = output.substr(0, kShown) + "\n…";
  if (output.empty()) output = *whole.error + "\n";
  ledger::ValidationResult result;
  result.error = whole.error;
  result.errors.push_back({0, 0,
                           "With this text " + self.filename().string() +
                               " reads alone, but the journal as a whole does not (" +
                               fs::path(store.config().JournalPath()).filename().string() + "):",
                           output});
  return result;
}

// The include loops, then the configured program over text that the guard
// let through and that is to replace the file self (none: empty). Where the
// journal reads self, the journal as a whole with the text is what a save
// would make of it, and the text alone is read only to tell the user where
// a failure lies: in the text (its own lines) or in how the journal reads it.
Result<ledger::ValidationResult> validateText(const store::Store& store, const fs::path& dir,
                                              const std::string& content, const fs::path& self) {
  IncludeGraph graph;
  if (auto refused = CheckIncludeLoops(content, dir, self, &graph))
    return badRequest(refused->message);

  ValidationSlot slot;
  if (!slot.held)
    return Failure(ErrorCode::Busy, "Too many journal checks are running at once (" +
                                        std::to_string(kValidations) +
                                        "); nothing was checked or written. Try again in a "
                                        "moment.");
  if (self.empty()) return validateAlone(store, dir, content);
  MOVRA_ASSIGN_OR_RETURN(auto copies,
                         CopyJournalWith(store.config().JournalPath(), self, content, &graph));
  if (!copies) return validateAlone(store, dir, content);
  auto cli = ledger::Cli(store.config());
  auto whole = cli->ValidateFile(copies->Journal.string());
  if (!whole.error) return whole;
  MOVRA_ASSIGN_OR_RETURN(auto alone, validateAlone(store, dir, content));
  if (alone.error) return alone;
  // A journal that does not read as it is now was broken elsewhere: the
  // text is not refused for that, and the save's answer says how the sync
  // went. The store knows it from its last sync; an edit made since may not
  // have been synced yet, so a journal the store holds as sound is read.
  if (store.JournalError() || cli->ValidateFile(store.config().JournalPath()).error)
    return ledger::ValidationResult{};
  return wholeFailure(store, self, whole, copies->Names);
}

// Under the store's write lock and the journal change: writes content over
// the file read as `file`, then re-syncs the journal. A failed sync leaves
// the save done and says why. None when another program changed the file
// while the text was being written (nothing replaced).
std::optional<SaveResult> commit(store::Store& store, const fs::path& dir, const std::string& name,
                                 const OnDisk& file, const std::string& content) {
  if (auto why = readOnly(name, file)) return refused(403, *why);
  bool changed = false;
  if (auto replaced = backupAndReplace(dir, name, file, content, changed); !replaced.ok()) {
    log::Error(replaced.message());
    return refused(500, replaced.message());
  }
  if (changed) return std::nullopt;
  SaveResult result;
  result.Saved = true;
  try {
    sync::Run(store, sync::RequestSteps(true, false, false));
  } catch (const std::exception& e) {
    log::Error(std::string("the journal was saved, then reading it failed: ") + e.what());
    result.SyncError = e.what();
  }
  return result;
}

// The answer of a save or append that was written: the file with versions.
Result<SaveResult> written(const fs::path& dir, const std::string& name, SaveResult result) {
  if (!result.Saved) return result;
  MOVRA_ASSIGN_OR_RETURN(result.File, ReadLedgerFileWithVersions(dir, dir / name));
  return result;
}

// A save refused because the file is no longer the text it was based on.
SaveResult conflict(const fs::path& dir, const std::string& name, const OnDisk& file,
                    const std::string& sent) {
  SaveResult result = refused(409, name +
                                       " changed on disk since it was loaded: nothing was "
                                       "written. Merge the two texts, then save again.");
  LedgerFile now{name, file.content, backupsOf(dir, name), ContentHash(file.content)};
  result.File = std::move(now);
  result.Sent = sent;
  return result;
}

// The text checked by the accounting program without the locks, so that
// syncs and saves do not wait on it; then the file read again under the
// locks and the text written over it only if it still hashes to `expected`.
// Refused text answers its errors; a file changed meanwhile answers nothing
// and leaves what it holds now in `now`.
Result<std::optional<SaveResult>> writeChecked(store::Store& store, const fs::path& dir,
                                               const std::string& name, const std::string& content,
                                               const std::string& expected, OnDisk& now) {
  MOVRA_ASSIGN_OR_RETURN(auto validation, validateText(store, dir, content, dir / name));
  if (validation.error) {
    SaveResult result;
    result.Errors = std::move(validation.errors);
    return std::optional(std::move(result));
  }
  SaveResult result;
  {
    std::lock_guard lock(store.WriteLock());
    std::unique_lock changing(store.JournalChange());
    MOVRA_ASSIGN_OR_RETURN(now, readOnDisk(dir, name));
    if (ContentHash(now.content) != expected) return std::optional<SaveResult>();
    auto committed = commit(store, dir, name, now, content);
    if (!committed) {
      MOVRA_ASSIGN_OR_RETURN(now, readOnDisk(dir, name));
      return std::optional<SaveResult>();
    }
    result = std::move(*committed);
  }
  MOVRA_ASSIGN_OR_RETURN(result, written(dir, name, std::move(result)));
  return std::optional(std::move(result));
}

}  // namespace

Result<ledger::ValidationResult> ValidateFile(const store::Store& store, const std::string& name,
                                              const std::string& content) {
  fs::path dir = JournalDir(store.config());
  // The include lines of the file that the text replaces may stay.
  std::string saved;
  fs::path self;
  if (!CheckName(name, NameUse::Journal) && StaysInside(dir, dir / name) &&
      isRegularFile(dir / name)) {
    self = dir / name;
    auto current = readWhole(self);
    if (current.ok()) saved = std::move(current.value);
  }
  if (auto refused = CheckJournalText(content, dir, saved)) return badRequest(refused->message);
  return validateText(store, dir, content, self);
}

Result<SaveResult> SaveFile(store::Store& store, const std::string& name,
                            const std::string& content, const std::string& base) {
  if (auto refused = CheckName(name, NameUse::Journal)) return *refused;
  fs::path dir = JournalDir(store.config());
  if (!StaysInside(dir, dir / name)) return leadsOutside(name);
  MOVRA_ASSIGN_OR_RETURN(OnDisk before, readOnDisk(dir, name));
  if (auto refused = CheckJournalText(content, dir, before.content))
    return badRequest(refused->message);
  // Without it the save could replace a change that its sender never saw.
  if (base.empty())
    return refused(428,
                   "A save must name the text it is based on (\"base\": the \"hash\" of the "
                   "file as loaded); reload the editor.");
  if (ContentHash(before.content) != base) return conflict(dir, name, before, content);
  if (auto why = readOnly(name, before)) return refused(403, *why);

  OnDisk now;
  MOVRA_ASSIGN_OR_RETURN(auto saved, writeChecked(store, dir, name, content, base, now));
  if (saved) return std::move(*saved);
  return conflict(dir, name, now, content);
}

std::string Appended(std::string_view current, std::string_view text) {
  // The file's own bytes stay as they are, up to its final line breaks.
  auto before = [](std::string_view s, std::string_view drop) {
    size_t end = s.find_last_not_of(drop);
    return end == s.npos ? std::string_view() : s.substr(0, end + 1);
  };
  size_t lead = text.find_first_not_of("\r\n");
  text = lead == text.npos ? std::string_view() : text.substr(lead);
  std::string out(before(current, "\r\n"));
  if (!out.empty()) out += "\n\n";
  out += before(text, " \t\r\n");
  out += '\n';
  return out;
}

Result<SaveResult> AppendFile(store::Store& store, const std::string& name,
                              const std::string& text) {
  if (auto refused = CheckName(name, NameUse::Journal)) return *refused;
  fs::path dir = JournalDir(store.config());
  if (!StaysInside(dir, dir / name)) return leadsOutside(name);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos)
    return badRequest("nothing to append: the text is empty");

  // The append is written only onto the text that was checked; a file that
  // another program keeps changing meanwhile is checked again.
  for (int attempt = 0;; ++attempt) {
    MOVRA_ASSIGN_OR_RETURN(OnDisk before, readOnDisk(dir, name));
    if (auto why = readOnly(name, before)) return refused(403, *why);
    std::string content = Appended(before.content, text);
    if (auto refused = CheckJournalText(content, dir, before.content))
      return badRequest(refused->message);
    OnDisk now;
    MOVRA_ASSIGN_OR_RETURN(
        auto appended, writeChecked(store, dir, name, content, ContentHash(before.content), now));
    if (appended) return std::move(*appended);
    if (attempt == 2) return conflict(dir, name, now, content);
  }
}

Result<Deletion> DeleteBackups(const store::Store& store, const std::string& name) {
  if (auto refused = CheckName(name, NameUse::Journal)) return *refused;
  fs::path dir = JournalDir(store.config());
  if (!StaysInside(dir, dir / name)) return leadsOutside(name);
  if (!isRegularFile(dir / name)) return Failure(ErrorCode::NotFound, "file not found: " + name);
  Deletion deletion;
  std::optional<Failure> failure;
  for (const auto& backup : backupsOf(dir, name)) {
    fs::path path = dir / backup;
    if (::unlink(path.c_str()) == 0) {
      deletion.Deleted.push_back(backup);
    } else if (!failure) {
      failure = Failure(ErrorCode::IO, SystemError("remove", path, errno));
    }
  }
  if (failure) return {std::move(deletion), failure};
  auto path = existing(dir, name);
  if (!path.ok()) return {std::move(deletion), path.error};
  auto file = ReadLedgerFileWithVersions(dir, path.value);
  if (!file.ok()) return {std::move(deletion), file.error};
  deletion.File = std::move(file.value);
  return deletion;
}

}  // namespace movra::editor
