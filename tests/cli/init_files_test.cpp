/*
 * Calls the generators of the configuration and the journal directly, without starting the binary.
 * The first must replace an existing file, the second must leave one alone when its download
 * fails. The umask and the environment variable belong to the whole process, so each test restores
 * what it changed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/init.h"
#include "demo/generator.h"
#include "log/log.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::cli::init {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Drops the file type bits, leaving the permissions to compare.
  return st.st_mode & 0777;
}

TEST(InitFiles, ConfigFileReplacesWithReadableMode) {
  testing::TempDir dir;
  std::string path = dir.write("movra.yaml", "old: content that is longer than nothing\n");
  ::chmod(path.c_str(), 0600);
  // Under this mask a file created with 0644 would end up as 0600, the same as the old file's
  // mode, so 0644 has to be set explicitly.
  mode_t oldMask = ::umask(077);
  std::string logged;
  log::SetSinkForTesting(&logged);
  ASSERT_TRUE(GenerateConfigFile(dir.path().string()).ok());
  log::SetSinkForTesting(nullptr);
  ::umask(oldMask);

  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, demo::ConfigText(dir.path().string()));
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_EQ(logged, log::Format(log::Level::Info, "Generating config file: " + path));
}

TEST(InitFiles, FailedFetchLeavesTheJournalAlone) {
  testing::TempDir dir;
  std::string path = dir.write("personal.ledger", "; my own journal\n");
  ::setenv("MOVRA_MFNAV_URL", "http://127.0.0.1:1", 1);
  std::string logged;
  log::SetSinkForTesting(&logged);
  EXPECT_FALSE(GenerateJournalFile(dir.path().string()).ok());
  log::SetSinkForTesting(nullptr);
  ::unsetenv("MOVRA_MFNAV_URL");

  // rfind from position 0 tests for a prefix, so further log lines may follow.
  EXPECT_EQ(logged.rfind(log::Format(log::Level::Info, "Generating journal file: " + path), 0), 0u);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "; my own journal\n");
}

}  // namespace
}  // namespace movra::cli::init
