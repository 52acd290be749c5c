/*
 * Creates locked temporary files, fills them and either renames them into place or removes them
 * when their object ends, and clears out those that a dead process left. The lock ties the two
 * halves together: Create takes it and holds it through the descriptor, and RemoveLeftovers
 * deletes only what it can lock itself.
 */
#include "editor/temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace movra::editor {

std::string SystemError(std::string_view op, const std::filesystem::path& path, int err) {
  std::string text = std::string(op) + " " + path.string() + ": " + std::strerror(err);
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return text + " (movra needs to read and write the journal's folder and its files)";
    case ENOSPC:
    case EDQUOT:
      return text + " (the disk is full: free some space and try again)";
    case EMFILE:
    case ENFILE:
      return text + " (too many files are open: try again, or restart movra serve)";
    default:
      return text;
  }
}

TemporaryFile TemporaryFile::Create(const std::filesystem::path& dir) {
  TemporaryFile file;
  std::string pattern = (dir / (std::string(kTempPrefix) + "XXXXXX")).string();
  // mkostemp writes the chosen name over the X's in pattern. O_CLOEXEC keeps a program started
  // later from inheriting the descriptor and, with it, the lock.
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    file.error_ = SystemError("create temporary file in", dir, errno);
    return file;
  }
  // The lock goes with the open file description: ledger opening the file
  // by its name does not touch it.
  ::flock(fd, LOCK_EX);
  file.path_ = pattern;
  file.fd_ = fd;
  return file;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(other.fd_),
      renamed_(other.renamed_),
      error_(std::move(other.error_)) {
  // The source must neither close the descriptor nor unlink the file when it is destroyed; a
  // moved-from path is not sure to be empty, so it is cleared.
  other.fd_ = -1;
  other.path_.clear();
}

TemporaryFile::~TemporaryFile() {
  if (!path_.empty() && !renamed_) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

Status TemporaryFile::Write(std::string_view data) {
  // write may take only part of the data: of 10 bytes with 4 written, the next round sends the
  // other 6.
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::Fail(SystemError("write", path_, errno), ErrorCode::IO);
    data.remove_prefix(size_t(n));
  }
  return OK();
}

Status TemporaryFile::RenameTo(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0)
    return Status::Fail(SystemError("rename", path_, errno), ErrorCode::IO);
  // The descriptor stays open, and path_ keeps the old name; this flag stops the destructor from
  // unlinking it.
  renamed_ = true;
  return OK();
}

std::vector<std::string> RemoveLeftovers(const std::filesystem::path& dir) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(kTempPrefix)) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    // The lock is tried without waiting: it fails while another process holds the file, and
    // succeeds once that process has ended, since its locks end with its descriptors. The unlink
    // must come after it.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0)
      removed.push_back(std::move(name));
    ::close(fd);
  }
  return removed;
}

}  // namespace movra::editor
