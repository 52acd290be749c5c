/*
 * Follows a TemporaryFile from creation to its end, then runs RemoveLeftovers in a folder that
 * mixes abandoned, held and unrelated files. Scope drives the first test: leaving a block destroys
 * the file object, which deletes the file unless RenameTo has moved it.
 */
#include "editor/temporary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ledger/journal_test_util.h"

namespace movra::editor {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TemporaryFile, IsPrivateAndGoneUnlessRenamed) {
  testing::TempDir dir;
  fs::path kept;
  {
    auto file = TemporaryFile::Create(dir.path());
    ASSERT_FALSE(file.error()) << *file.error();
    EXPECT_TRUE(file.path().filename().string().starts_with("movra-tmp-"));
    struct stat st {};
    ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: 0600
    // is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(file.Write("text").ok());
    kept = file.path();
  }
  EXPECT_FALSE(fs::exists(kept));
  {
    auto file = TemporaryFile::Create(dir.path());
    EXPECT_TRUE(file.Write("renamed").ok());
    EXPECT_TRUE(file.RenameTo(fs::path(dir.path()) / "target").ok());
  }
  EXPECT_EQ(read(fs::path(dir.path()) / "target"), "renamed");
  EXPECT_TRUE(TemporaryFile::Create(fs::path(dir.path()) / "missing").error());
}

TEST(TemporaryFile, AStartingServerRemovesOnlyLeftovers) {
  testing::TempDir dir, outside;
  fs::path d = dir.path();
  // A killed server's file, one in use, a link of that name to a file
  // elsewhere, and a journal.
  dir.Write("movra-tmp-left1", "old");
  // inUse has to live until the checks end, since its destructor would delete the very file that
  // RemoveLeftovers is expected to spare.
  auto inUse = TemporaryFile::Create(d);
  std::string target = outside.Write("precious", "keep");
  fs::create_symlink(target, d / "movra-tmp-link");
  dir.Write("main.ledger", "journal");

  auto removed = RemoveLeftovers(d);
  EXPECT_EQ(removed, std::vector<std::string>{"movra-tmp-left1"});
  EXPECT_FALSE(fs::exists(d / "movra-tmp-left1"));
  EXPECT_TRUE(fs::exists(inUse.path()));
  EXPECT_EQ(read(target), "keep");
  EXPECT_TRUE(fs::exists(d / "main.ledger"));
}

}  // namespace
}  // namespace movra::editor
