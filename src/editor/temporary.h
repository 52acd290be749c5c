// The editor's temporary files: "movra-tmp-<random>" in the journal's
// folder, readable and writable by the owner only. Each is locked while it
// is in use, so that a starting server removes only the ones that a killed
// one left behind, not those of another movra working in the same folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace movra::editor {

inline constexpr std::string_view kTempPrefix = "movra-tmp-";

// "open PATH: No such file or directory", with what to do where the cause is
// a common one (permissions, a full disk).
std::string SystemError(std::string_view op, const std::filesystem::path& path, int err);

class TemporaryFile {
 public:
  // A new file in dir, open for writing; `error` tells why there is none.
  static TemporaryFile Create(const std::filesystem::path& dir);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  // Removes the file unless it was renamed away.
  ~TemporaryFile();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }
  const std::optional<std::string>& error() const { return error_; }

  // Writes all of data.
  Status Write(std::string_view data);
  // Gives the file the name target (replacing what is there); from then on
  // it is no longer removed.
  Status RenameTo(const std::filesystem::path& target);

 private:
  TemporaryFile() = default;

  std::filesystem::path path_;
  int fd_ = -1;
  bool renamed_ = false;
  std::optional<std::string> error_;
};

// Removes the temporary files of dir that no running process holds (and
// that are plain files of this user); the names removed.
std::vector<std::string> RemoveLeftovers(const std::filesystem::path& dir);

}  // namespace movra::editor
