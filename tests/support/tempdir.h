// A temporary directory that removes itself, for tests that need real files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace movra::testing {

class TempDir {
 public:
  // A new directory with a unique name is made for each object, so tests running side by side do
  // not share files.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "movra-test-XXXXXX").string();
    // mkdtemp fills in the six X characters in place, so it needs the writable buffer that data()
    // of a non-const string gives.
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& content) const {
    std::string p = file(name);
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // the caller gets its path.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace movra::testing
