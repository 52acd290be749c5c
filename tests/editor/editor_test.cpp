/*
 * Drives the journal editor's functions against a real temporary folder and checks both the
 * returned values and what is left on disk. The name, append, stamp and piecewise JSON checks are
 * pure calls; the rest go through a fixture that holds a folder with one journal, a migrated
 * database and a Store built from YAML. A typical test writes files, calls a function with the
 * Store, then compares file contents, directory entries, posting rows or serialized JSON. Outcomes
 * come at two levels: a failed Result for a refused request, and a successful Result whose Saved
 * flag and errors tell why nothing was written. Tests that depend on the accounting program run
 * once with ledger and once with hledger.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "config/config.h"
#include "db/db.h"
#include "editor/temporary.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "prediction/prediction.h"
#include "store/store.h"
#include "support/tempdir.h"

namespace movra::editor {
namespace {
namespace fs = std::filesystem;

constexpr const char* kJournal =
    "2023/04/01 Salary\n"
    "    Assets:Checking    1000 INR\n"
    "    Income:Salary\n";

// Reads in binary so comparisons are byte for byte. A file that cannot be opened gives the same
// empty string as an empty one, so comparing with "" does not prove that a file exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry name of a directory, sorted.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order; sorting makes two snapshots of a folder comparable
  // with ==. Subfolders appear by name only and are not descended into.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own folder, database and Store. Nothing is synced during set-up, so the
// postings table stays empty until a test inserts rows or a save syncs the journal.
class EditorTest : public ::testing::Test {
 protected:
  // The tables are created before the Store is built over the database, and the log sink is
  // attached last, so logs holds only what is written after set-up.
  void SetUp() override {
    journal = dir.write("main.ledger", kJournal);
    db = db::Database::Open("");
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    reconfigure("journal_path: " + journal + "\ndb_path: " + dir.file("movra.db") + "\n");
    log::SetSinkForTesting(&logs);
  }
  // Swaps in a new Store over the same database and folder, which is how a test changes ledger_cli
  // midway. The new Store is built before the old one is destroyed. State kept in the old Store is
  // gone afterwards, while rows in the database stay.
  void reconfigure(const std::string& yaml) {
    state = std::make_unique<store::Store>(db, config::Config::FromString(yaml));
  }
  // The sink points at a member of this fixture, so it must be detached before the fixture is
  // destroyed, or later logging would write to a dead string.
  void TearDown() override { log::SetSinkForTesting(nullptr); }
  // A save based on the file as it is on disk now.
  Result<SaveResult> save(const std::string& name, const std::string& content) {
    std::error_code ec;
    // SaveFile takes the hash of the text the edit started from. Hashing the present content makes
    // that base match, so a refusal in a test has another cause. A name that does not exist has
    // nothing to hash and gets the placeholder "x", which still lets the call reach SaveFile's own
    // checks.
    std::string base =
        fs::exists(dir.path() / name, ec) ? ContentHash(slurp(dir.path() / name)) : "x";
    return SaveFile(*state, name, content, base);
  }

  // Declared first and so destroyed last: the Store and the database go away before the folder
  // they refer to is removed.
  testing::TempDir dir;
  std::string journal;
  db::DB db;
  std::unique_ptr<store::Store> state;
  // Receives the log text. Tests use it to tell a rejected text, which logs nothing, from a failed
  // write, which logs its reason.
  std::string logs;
};

TEST(EditorName, AcceptsOnlyPlainJournalAndBackupNames) {
  struct Case {
    std::string name;
    bool journal;  // accepted where a journal file is expected
    bool read;     // accepted where a backup may also be read
  };
  // The third name contains ".backup." twice, so the journal part has to be taken up to the last
  // one: "a.backup.b.ledger". Cutting at the first would leave "a", which is no journal name. The
  // name with a NUL byte needs its explicit length of 9, since a plain C string would end after
  // "x".
  const Case cases[] = {
      {"main.ledger", true, true},
      {"main.ledger.backup.2023-06-28-14-05-09.123", false, true},
      {"a.backup.b.ledger.backup.2023-06-28-14-05-09.123", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"../x.ledger", false, false},
      {"sub/x.ledger", false, false},
      {"/etc/x.ledger", false, false},
      {"x.ledger/", false, false},
      {std::string("x\0.ledger", 9), false, false},
      {"movra.yaml", false, false},
      {"movra.db", false, false},
      {"main.ledger.backup.", false, false},
      {"main.ledger.backup.2023-06-28-14-05-09", false, false},
      {"main.ledger.backup.2023-06-28-14-05-09.123/..", false, false},
      {"main.ledger.backup.*", false, false},
      {"notes.txt.backup.2023-06-28-14-05-09.123", false, false},
      {"movra-tmp-abc123", false, false},
  };
  for (const auto& c : cases) {
    auto journal = CheckName(c.name, NameUse::Journal);
    auto read = CheckName(c.name, NameUse::JournalOrBackup);
    // CheckName returns an optional error, so an empty result means the name is accepted.
    EXPECT_EQ(!journal, c.journal) << c.name;
    EXPECT_EQ(!read, c.read) << c.name;
    // An accepted name has no code to compare, so the expected code stands in for it and the check
    // bites only on refusals: these must be InvalidInput, not some other error.
    EXPECT_EQ(journal ? journal->code() : ErrorCode::InvalidInput, ErrorCode::InvalidInput)
        << c.name;
    EXPECT_EQ(read ? read->code() : ErrorCode::InvalidInput, ErrorCode::InvalidInput) << c.name;
  }
}

TEST(EditorAppend, OneBlankLineBetweenAndANewlineAtTheEnd) {
  struct Case {
    std::string current, text, want;
  };
  // Newlines at the join are normalized from both sides: "a\n\n\n" with "\n\nb\n\n" gives
  // "a\n\nb\n". Spaces at the very end of the added text go too, while indentation and spacing
  // inside either text stay. A current text that is empty or just a newline gets no blank line in
  // front.
  const Case cases[] = {
      {"a\n", "b", "a\n\nb\n"},
      {"a", "b\n", "a\n\nb\n"},
      {"a\n\n\n", "\n\nb\n\n", "a\n\nb\n"},
      {"a  ; note\n", "b\n    c  1 INR  \n", "a  ; note\n\nb\n    c  1 INR\n"},
      {"", "b", "b\n"},
      {"\n", "b", "b\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Appended(c.current, c.text), c.want) << c.current << "|" << c.text;
}

TEST(EditorName, BackupStampHasFixedWidthsInLocalTime) {
  using namespace std::chrono;
  // This instant is 14:05:09 UTC on 2023-06-28, plus 7 ms. The hour in the stamp depends on the
  // machine's time zone, so the pattern fixes only the widths and the milliseconds, where 7 must
  // be padded to 007.
  auto t = system_clock::time_point(seconds(1687961109) + milliseconds(7));
  std::string stamp = BackupStamp(t);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}\.007)")))
      << stamp;
  // Fixed widths make string order follow time order, which sorting versions by name relies on. In
  // the second comparison 999 ms carries into the next second: the stamps end in 10.006 and
  // 10.007.
  EXPECT_LT(BackupStamp(t), BackupStamp(t + milliseconds(1)));
  EXPECT_LT(BackupStamp(t + milliseconds(999)), BackupStamp(t + seconds(1)));
}

TEST_F(EditorTest, ListsJournalFilesWithVersionsNewestFirst) {
  // The backups are written out of time order, so the expected newest-first list cannot come from
  // creation order. The other entries must all be left out: a backup name without a proper stamp,
  // the configuration, a leftover temporary file, and a directory that merely has a journal's
  // name.
  dir.write("b.ledger", "; b\n");
  dir.write("main.ledger.backup.2023-06-28-14-05-09.123", "old 1");
  dir.write("main.ledger.backup.2023-06-28-14-05-10.001", "old 2");
  dir.write("main.ledger.backup.2022-01-01-00-00-00.000", "old 0");
  dir.write("main.ledger.backup.notes", "not a backup of movra's");
  dir.write("movra.yaml", "journal_path: x\n");
  dir.write("movra-tmp-abc123", "stale");
  fs::create_directory(dir.path() / "folder.ledger");
  // Rows go straight into the table because no sync runs here. The account, payee and commodity
  // lists come from these postings, not from the journal text, and the payee and commodity shared
  // by both rows must be listed once.
  db->With([](db::Conn& c) {
    c.Exec(
        "INSERT INTO postings (transaction_id, date, payee, account, commodity, quantity, amount) "
        "VALUES ('1', '2023-04-01 00:00:00+00:00', 'Salary', 'Assets:Checking', 'INR', 1, 1), "
        "('1', '2023-04-01 00:00:00+00:00', 'Salary', 'Income:Salary', 'INR', -1, -1)");
  });

  auto files = GetFiles(*state);
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(files.value.Files.size(), 2u);
  EXPECT_EQ(files.value.Files[0].Name, "b.ledger");
  // The optional has to hold an empty list: a file without backups differs from one whose versions
  // were not looked up, and an unset optional would not compare equal to an empty vector.
  EXPECT_EQ(files.value.Files[0].Versions, std::vector<std::string>{});
  EXPECT_EQ(files.value.Files[1].Name, "main.ledger");
  EXPECT_EQ(files.value.Files[1].Content, kJournal);
  EXPECT_EQ(*files.value.Files[1].Versions,
            (std::vector<std::string>{"main.ledger.backup.2023-06-28-14-05-10.001",
                                      "main.ledger.backup.2023-06-28-14-05-09.123",
                                      "main.ledger.backup.2022-01-01-00-00-00.000"}));
  EXPECT_EQ(files.value.Accounts, (std::vector<std::string>{"Assets:Checking", "Income:Salary"}));
  EXPECT_EQ(files.value.Payees, std::vector<std::string>{"Salary"});
  EXPECT_EQ(files.value.Commodities, std::vector<std::string>{"INR"});

  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, files.value); }));
  // The first 52 characters end inside the "versions" key, enough to fix the order and spelling of
  // the leading keys. In the raw string, \n is the two-character JSON escape.
  EXPECT_EQ(text.substr(0, 52), R"({"files":[{"name":"b.ledger","content":"; b\n","vers)");
}

// The listing written in pieces is the writer's text byte for byte, with
// escapes and multi-byte characters on the pieces' boundaries and the
// pieces handed over before the end.
TEST(EditorListing, PiecesJoinToTheWritersText) {
  // Each round adds 38 bytes, 190000 in all, mixing quotes, backslashes, a control byte, line ends
  // and a two-byte character, so that cuts in the output fall among many kinds of escape.
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "2023/01/01 \"Caf\xc3\xa9\" \\ tab\there\x01\n  ; n\r\n";
  // Quotes sit on both sides of the first two multiples of 65536, where one input byte becomes two
  // output bytes. An escape or character split wrongly at such a boundary would show up as a
  // difference in the joined text.
  std::string edges(3 * 65536 + 7, 'x');
  for (size_t at : {size_t(65535), size_t(65536), size_t(131071), size_t(131072)}) edges[at] = '"';
  edges[196606] = '\xe2';  // a three-byte character across the third boundary
  edges[196607] = '\x82';
  edges[196608] = '\xac';
  struct Case {
    const char* what;
    Files files;
  };
  // Versions appear in each of their three states: unset, an empty list and a filled list. The odd
  // version name and hash carry a quote and a backslash, so those fields are checked for escaping
  // as well.
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"one small file, no versions", {{{"main.ledger", "; a\n", std::nullopt, "h1"}}, {}, {}, {}}},
      {"large files with versions and names",
       {{{"a.ledger", big, std::vector<std::string>{"a.ledger.backup.1", "a\"b"}, "h\\2"},
         {"b.ledger", edges, std::vector<std::string>{}, ""}},
        {"Assets:Checking", "Income:Salary"},
        {"Caf\xc3\xa9"},
        {"INR", "NIFTY"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string whole;
    ASSERT_TRUE(json::Serialize(whole, [&](json::Writer& w) { return WriteJSON(w, c.files); }));
    std::string joined, out;
    size_t pieces = 0;
    // The callback returns true to go on. It must copy the piece, as the view is only certain to
    // be valid during the call.
    ASSERT_TRUE(WriteJSON(out, c.files, [&](std::string_view piece) {
      joined += piece;
      ++pieces;
      return true;
    }));
    // What was not handed to the callback remains in out and belongs at the end; without this step
    // the joined text would lack its tail.
    joined += out;
    EXPECT_EQ(joined, whole);
    // Only the last case is this large: its two contents alone have 386615 bytes against the limit
    // of 262144. More than two pieces shows that the text was passed on along the way and not
    // collected whole first.
    if (whole.size() > 4 * 65536) {
      EXPECT_GT(pieces, 2u);
    }
  }
}

TEST_F(EditorTest, EmptyDirectoryListsNoFiles) {
  // Removes the one file set-up wrote. With no journal and no postings, all four lists must still
  // be written as [] and not as null.
  fs::remove(journal);
  auto files = GetFiles(*state);
  ASSERT_TRUE(files.ok());
  EXPECT_TRUE(files.value.Files.empty());
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, files.value); }));
  EXPECT_EQ(text, R"({"files":[],"accounts":[],"payees":[],"commodities":[]})");
}

// Every change of what the listing reads from the folder changes its stamp,
// and nothing else does; a file changed too lately to tell from the next
// change leaves no stamp.
TEST_F(EditorTest, ListingStampFollowsTheFolder) {
  // A recently changed file gives no stamp, so each change is followed by a wait long enough for
  // the stamp to exist again. Shortening it can make the assertions on an engaged stamp fail.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  auto stamp = [&] { return ListingStamp(state->config()); };
  // Set-up has only just written the journal, so no stamp can be given yet.
  EXPECT_EQ(stamp(), std::nullopt);
  settle();
  auto before = stamp();
  ASSERT_TRUE(before);
  EXPECT_EQ(stamp(), before);

  fs::path main = journal, other = dir.file("b.ledger"), link = dir.file("link.ledger");
  struct Case {
    const char* name;
    std::function<void()> change;
    bool changes;
  };
  // The cases run in order and build on each other: the link needs b.ledger from an earlier case,
  // and b.ledger is deleted only after the link has been pointed at main.ledger. Reordering them
  // changes what each one tests.
  const Case cases[] = {
      {"files that are neither journals nor backups",
       [&] {
         dir.write("notes.txt", "x");
         dir.write("movra.db-journal", "x");
         dir.write("main.ledger.backup.x", "x");
         fs::create_directory(dir.path() / "sub");
       },
       false},
      {"an edit of the same size, its time put back",
       [&] {
         // Size and modification time are both the same afterwards, since '2' becomes '1' and the
         // time is restored. A stamp made of only those two would miss the edit; on POSIX systems
         // the inode's change time still moves.
         auto time = fs::last_write_time(main);
         std::string text = kJournal;
         text[0] = '1';
         dir.write("main.ledger", text);
         fs::last_write_time(main, time);
       },
       true},
      {"a new journal file", [&] { dir.write("b.ledger", "; b\n"); }, true},
      {"a backup", [&] { dir.write("main.ledger.backup.2023-06-28-14-05-09.123", "x"); }, true},
      {"the same text renamed over the file",
       [&] {
         // The bytes are identical but the file is a different one, with its own inode. The helper
         // name "new" is gone again before the stamp is taken.
         dir.write("new", slurp(main));
         fs::rename(dir.file("new"), main);
       },
       true},
      {"a link", [&] { fs::create_symlink("b.ledger", link); }, true},
      {"an edit through the link", [&] { dir.write("b.ledger", "; c\n"); }, true},
      {"the link led elsewhere",
       [&] {
         fs::remove(link);
         fs::create_symlink("main.ledger", link);
       },
       true},
      {"a deletion", [&] { fs::remove(other); }, true},
  };
  for (const auto& c : cases) {
    c.change();
    settle();
    auto after = stamp();
    // An unset stamp would also differ from the previous one and let a case pass for the wrong
    // reason, so it is ruled out first.
    ASSERT_TRUE(after) << c.name;
    EXPECT_EQ(after != before, c.changes) << c.name;
    // Each case is compared with the state just before it, not with the start; otherwise every
    // case after the first change would seem to change the stamp.
    before = after;
  }
}

TEST_F(EditorTest, ReadsFilesAndBackupsAndRefusesOthers) {
  dir.write("main.ledger.backup.2023-06-28-14-05-09.123", "old");
  auto file = GetFile(*state, "main.ledger");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value.Content, kJournal);
  // Reading one file does not look up its versions, so the field is unset and serialized as null,
  // unlike the list that GetFiles gives.
  EXPECT_FALSE(file.value.Versions.has_value());
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, file.value); }));
  EXPECT_NE(text.find(R"("versions":null)"), std::string::npos);

  auto backup = GetFile(*state, "main.ledger.backup.2023-06-28-14-05-09.123");
  ASSERT_TRUE(backup.ok());
  EXPECT_EQ(backup.value.Content, "old");

  dir.write("movra.yaml", "secret: 1\n");
  fs::create_directory(dir.path() / "sub");
  testing::TempDir outside;
  // The file behind the link does exist, so refusing link/x.ledger tests the rule on names and is
  // not a side effect of a missing file.
  outside.write("x.ledger", "outside");
  fs::create_directory_symlink(outside.path(), dir.path() / "link");
  for (std::string name : {"movra.yaml", "../x.ledger", "link/x.ledger", "", ".."}) {
    auto refused = GetFile(*state, name);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error->code(), ErrorCode::InvalidInput) << name;
    EXPECT_FALSE(std::string(refused.error->what()).empty());
  }
  // These names are well formed, so they pass the name check and fail only on lookup. NotFound
  // here against InvalidInput above keeps the two causes apart for callers.
  for (std::string name : {"missing.ledger", "main.ledger.backup.2000-01-01-00-00-00.000"}) {
    auto missing = GetFile(*state, name);
    ASSERT_FALSE(missing.ok()) << name;
    EXPECT_EQ(missing.error->code(), ErrorCode::NotFound) << name;
  }
}

TEST_F(EditorTest, DeletesOnlyTheBackupsOfTheNamedFile) {
  // Only the two stamped backups of main.ledger may go. The others check near misses: an unstamped
  // suffix, and another journal's backup with the very same stamp.
  dir.write("main.ledger.backup.2023-06-28-14-05-09.123", "old 1");
  dir.write("main.ledger.backup.2023-06-28-14-05-10.001", "old 2");
  dir.write("main.ledger.backup.notes", "the user's own");
  dir.write("other.ledger", "");
  dir.write("other.ledger.backup.2023-06-28-14-05-09.123", "other");
  // Taken as a pattern, this name would match every backup of main.ledger, including the user's
  // own notes file. It has to survive as an ordinary file name.
  dir.write("main.ledger.backup.*", "a literal star");

  auto file = DeleteBackups(*state, "main.ledger");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value.File.Versions, std::vector<std::string>{});
  EXPECT_EQ(file.value.File.Content, kJournal);
  // Deleted reports the removed names newest first, the same order as Versions, while the returned
  // file shows the state after deletion with an empty list.
  EXPECT_EQ(file.value.Deleted,
            (std::vector<std::string>{"main.ledger.backup.2023-06-28-14-05-10.001",
                                      "main.ledger.backup.2023-06-28-14-05-09.123"}));
  EXPECT_EQ(
      entries(dir.path()),
      (std::vector<std::string>{"main.ledger", "main.ledger.backup.*", "main.ledger.backup.notes",
                                "other.ledger", "other.ledger.backup.2023-06-28-14-05-09.123"}));

  // Deletion takes a journal's name only: neither a backup's own name nor one with a star is
  // accepted, even though reading does accept a backup.
  for (std::string name : {"../main.ledger", "main.ledger.backup.2023-06-28-14-05-09.123",
                           "movra.yaml", "other.ledger.backup.*"}) {
    auto refused = DeleteBackups(*state, name);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error->code(), ErrorCode::InvalidInput) << name;
  }
  auto missing = DeleteBackups(*state, "missing.ledger");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error->code(), ErrorCode::NotFound);
}

TEST_F(EditorTest, FailingDeletionSaysWhichBackupsAreGone) {
  // A directory under a backup's name cannot be unlinked, not even by root.
  fs::create_directories(dir.path() / "main.ledger.backup.2023-06-28-14-05-09.123" / "x");
  // One backup on either side of the undeletable one, so whichever direction the deletion runs, it
  // must carry on after the failure to remove both.
  dir.write("main.ledger.backup.2023-06-28-14-05-08.000", "older");
  dir.write("main.ledger.backup.2023-06-28-14-05-10.000", "newer");
  auto file = DeleteBackups(*state, "main.ledger");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error->code(), ErrorCode::IO);
  EXPECT_NE(std::string(file.error->what()).find("main.ledger.backup.2023-06-28-14-05-09.123"),
            std::string::npos);
  // The Result carries a value along with its error here, so a caller can still report what was
  // removed before and after the failure.
  EXPECT_EQ(file.value.Deleted,
            (std::vector<std::string>{"main.ledger.backup.2023-06-28-14-05-10.000",
                                      "main.ledger.backup.2023-06-28-14-05-08.000"}));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{
                                     "main.ledger", "main.ledger.backup.2023-06-28-14-05-09.123"}));
}

// Entries named like the editor's temporary files.
size_t tempFiles(const fs::path& dir) {
  size_t n = 0;
  for (const auto& name : entries(dir)) n += name.starts_with("movra-tmp-");
  return n;
}

// Counts rows in the database itself, which shows whether a sync replaced the postings or added to
// them.
size_t postingCount(db::Database& db) {
  size_t n = 0;
  db.With(
      [&](db::Conn& c) { c.Query("SELECT id FROM postings", {}, [&](const db::Row&) { ++n; }); });
  return n;
}

constexpr const char* kUnbalanced =
    "2023/04/01 Salary\n"
    "    Assets:Checking    1000 INR\n"
    "    Income:Salary\n"
    "\n"
    "2023/04/02 Broken\n"
    "    Assets:Checking    10 INR\n"
    "    Expenses:Food      20 INR\n";

TEST_F(EditorTest, ValidatesOnATemporaryFileBesideTheJournal) {
  // The include is a relative path, so it can be found only if the text is checked from a file in
  // the journal's own folder.
  dir.write("prices.ledger", "P 2023/04/01 NIFTY 100 INR\n");
  for (std::string cli : {"ledger", "hledger"}) {
    reconfigure("journal_path: " + journal + "\nledger_cli: " + cli + "\n");
    auto checked = ValidateFile(*state, "", std::string("include prices.ledger\n") + kJournal);
    ASSERT_TRUE(checked.ok()) << checked.error->what();
    const auto& ok = checked.value;
    EXPECT_FALSE(ok.error) << cli << ": " << ok.error.value_or("");
    EXPECT_TRUE(ok.errors.empty()) << cli;

    auto bad = ValidateFile(*state, "", kUnbalanced).value;
    EXPECT_TRUE(bad.error) << cli;
    ASSERT_EQ(bad.errors.size(), 1u) << cli;
    // Any line of the broken transaction is accepted, as the two programs need not point at the
    // same one.
    EXPECT_GE(bad.errors[0].LineFrom, 5u) << cli;
    EXPECT_LE(bad.errors[0].LineFrom, 7u) << cli;
    // The temporary copy must be gone after a failed check as well as after a successful one.
    EXPECT_EQ(tempFiles(dir.path()), 0u) << cli;
  }
}

TEST_F(EditorTest, RejectedTextIsNotWritten) {
  dir.write("main.ledger.backup.2023-06-28-14-05-09.123", "old");
  auto before = entries(dir.path());
  auto saved = save("main.ledger", kUnbalanced);
  // A text that does not validate is a normal answer and not a failed request: the Result is ok,
  // Saved is false and the errors carry line numbers for the editor.
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(saved.value.Saved);
  ASSERT_EQ(saved.value.Errors.size(), 1u);
  EXPECT_EQ(saved.value.Errors[0].LineFrom, 7u);
  EXPECT_FALSE(saved.value.File);
  EXPECT_EQ(logs, "");
  // The same entries as before, so neither a new backup nor a temporary file was left, and the
  // earlier backup was not touched.
  EXPECT_EQ(entries(dir.path()), before);
  EXPECT_EQ(slurp(journal), kJournal);

  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, saved.value); }));
  EXPECT_TRUE(text.starts_with(R"({"errors":[{"line_from":7,"line_to":7,)")) << text;
  EXPECT_TRUE(text.ends_with(R"(],"saved":false})")) << text;
}

TEST_F(EditorTest, SaveKeepsABackupReplacesTheFileAndResyncs) {
  // A mode unlike the usual default, so that a new file created without copying the mode would be
  // noticed on the journal or on its backup.
  fs::permissions(journal, fs::perms(0640));
  // Asking for the index before the save matters: if an index built now were still served
  // afterwards, the later check for one Expenses:Food entry would fail.
  EXPECT_EQ(prediction::GetTfIdf(*state->Current())->Index.Docs.count("Expenses:Food"), 0u);
  std::string next = std::string(kJournal) +
                     "\n2023/04/02 Lunch\n    Expenses:Food    20 INR\n    Assets:Checking\n";
  auto saved = save("main.ledger", next);
  ASSERT_TRUE(saved.ok());
  ASSERT_TRUE(saved.value.Saved);
  EXPECT_TRUE(saved.value.Errors.empty());
  ASSERT_TRUE(saved.value.File);
  EXPECT_EQ(saved.value.File->Content, next);
  ASSERT_EQ(saved.value.File->Versions->size(), 1u);
  std::string backup = saved.value.File->Versions->front();
  EXPECT_TRUE(IsBackupOf(backup, "main.ledger")) << backup;

  EXPECT_EQ(slurp(journal), next);
  EXPECT_EQ(slurp(dir.file(backup)), kJournal);
  EXPECT_EQ(fs::status(journal).permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(dir.file(backup)).permissions(), fs::perms(0640));
  EXPECT_EQ(tempFiles(dir.path()), 0u);
  // Two postings from the old text and two from the new transaction, which shows that the save
  // itself ran the sync.
  EXPECT_EQ(postingCount(*db), 4u);
  EXPECT_EQ(prediction::GetTfIdf(*state->Current())->Index.Docs.count("Expenses:Food"), 1u);

  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, saved.value); }));
  EXPECT_TRUE(text.starts_with(R"({"errors":[],"saved":true,"file":{"name":"main.ledger",)"));

  // Saving the original text again keeps a second backup, now of the longer text. The newest comes
  // first, so the earlier backup moves to index 1, and the row count falls from 4 to 2 because the
  // sync replaces the old postings.
  auto again = save("main.ledger", kJournal);
  ASSERT_TRUE(again.value.Saved);
  ASSERT_EQ(again.value.File->Versions->size(), 2u);
  EXPECT_EQ(again.value.File->Versions->at(1), backup);
  EXPECT_EQ(slurp(dir.file(again.value.File->Versions->at(0))), next);
  EXPECT_EQ(postingCount(*db), 2u);
}

// sub.ledger reads alone whatever its balance; main.ledger asserts it.
constexpr const char* kAsserting =
    "include sub.ledger\n"
    "\n"
    "2023/04/10 Check\n"
    "    Assets:Checking    0 INR = 1000 INR\n"
    "    Equity:Opening\n";
// Balanced by itself, and started with a newline so that it can follow kJournal directly. It
// raises Assets:Checking from 1000 to 1005 INR, which contradicts the 1000 INR asserted in
// kAsserting.
constexpr const char* kGift =
    "\n2023/04/02 Gift\n"
    "    Assets:Checking    5 INR\n"
    "    Income:Gift\n";

TEST_F(EditorTest, AnIncludedFileIsCheckedWithTheWholeJournal) {
  for (std::string cli : {"ledger", "hledger"}) {
    SCOPED_TRACE(cli);
    // Both files are rewritten each round because the last save of the previous round changed
    // sub.ledger. Its backup stays behind, which is why the directory snapshot is taken anew in
    // each round.
    dir.write("main.ledger", kAsserting);
    dir.write("sub.ledger", kJournal);
    reconfigure("journal_path: " + journal + "\nledger_cli: " + cli + "\n");
    auto before = entries(dir.path());
    auto saved = save("sub.ledger", std::string(kJournal) + kGift);
    ASSERT_TRUE(saved.ok()) << saved.error->what();
    EXPECT_FALSE(saved.value.Saved);
    ASSERT_EQ(saved.value.Errors.size(), 1u);
    const auto& error = saved.value.Errors[0];
    // The text is right in itself, so the error has to say that the journal as a whole fails, and
    // the message has to name main.ledger and not a temporary copy.
    EXPECT_NE(error.Error.find("as a whole"), std::string::npos) << error.Error;
    EXPECT_NE(error.Message.find("main.ledger"), std::string::npos) << error.Message;
    EXPECT_EQ(error.Message.find(kTempPrefix), std::string::npos) << error.Message;
    EXPECT_EQ(slurp(dir.file("sub.ledger")), kJournal);
    EXPECT_EQ(entries(dir.path()), before);

    // As the editor checks it while the user types.
    auto checked = ValidateFile(*state, "sub.ledger", std::string(kJournal) + kGift);
    ASSERT_TRUE(checked.ok());
    EXPECT_TRUE(checked.value.error);
    // The same text checked without a file name passes, since nothing then ties it to the
    // assertion in main.ledger.
    EXPECT_TRUE(ValidateFile(*state, "", std::string(kJournal) + kGift).value.errors.empty());

    // A text that keeps the journal whole is saved.
    auto fine = save("sub.ledger", std::string(kJournal) + "; a note\n");
    ASSERT_TRUE(fine.ok());
    EXPECT_TRUE(fine.value.Saved);
    EXPECT_FALSE(fine.value.SyncError);
  }
}

// A text that reads only within its journal: the balance it asserts comes
// from the file that includes it.
TEST_F(EditorTest, AnIncludedFileIsJudgedByTheJournalThatReadsIt) {
  for (std::string cli : {"ledger", "hledger"}) {
    SCOPED_TRACE(cli);
    // Here the including file supplies the 1000 INR before the include. Read alone, the text below
    // would have a balance of 0 and fail its assertion, so accepting it proves that it is judged
    // inside the journal.
    dir.write("main.ledger", std::string(kJournal) + "\ninclude sub.ledger\n");
    dir.write("sub.ledger", "");
    reconfigure("journal_path: " + journal + "\nledger_cli: " + cli + "\n");
    std::string check =
        "2023/04/10 Check\n"
        "    Assets:Checking    0 INR = 1000 INR\n"
        "    Equity:Opening\n";
    auto checked = ValidateFile(*state, "sub.ledger", check);
    ASSERT_TRUE(checked.ok());
    EXPECT_FALSE(checked.value.error) << checked.value.output;
    auto saved = save("sub.ledger", check);
    ASSERT_TRUE(saved.ok()) << saved.error->what();
    EXPECT_TRUE(saved.value.Saved);
    EXPECT_EQ(slurp(dir.file("sub.ledger")), check);

    // The text's own mistake is shown on its own lines, not as the journal's.
    auto broken = save("sub.ledger", check +
                                         "\n2023/04/12 Broken\n"
                                         "    Assets:Checking    10 INR\n"
                                         "    Expenses:Food      20 INR\n");
    ASSERT_TRUE(broken.ok());
    EXPECT_FALSE(broken.value.Saved);
    ASSERT_FALSE(broken.value.Errors.empty());
    bool onItsLines = false;
    for (const auto& e : broken.value.Errors) {
      EXPECT_EQ(e.Error.find("as a whole"), std::string::npos) << e.Error;
      onItsLines = onItsLines || (e.LineFrom >= 5 && e.LineFrom <= 7);
    }
    EXPECT_TRUE(onItsLines);
    EXPECT_EQ(slurp(dir.file("sub.ledger")), check);
  }
}

TEST_F(EditorTest, ASaveIntoAJournalBrokenElsewhereSaysSavedAndWhyTheSyncFailed) {
  // The fault lies in main.ledger and is there before the save, so the edit to sub.ledger did not
  // cause it and must not be blocked by it.
  dir.write("main.ledger", std::string("include sub.ledger\n") + kUnbalanced);
  // Before any sync has read the broken journal (an edit not yet seen), then
  // once the first save's sync has failed on it.
  for (size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // Restores the short text so that each round's save is a real change and makes one more
    // backup; the version count therefore equals the round.
    dir.write("sub.ledger", kJournal);
    // The Store is kept across both rounds, so in the second it remembers the failure of the first
    // save's sync.
    EXPECT_EQ(bool(state->JournalError()), round == 2);
    auto saved = save("sub.ledger", std::string(kJournal) + kGift);
    ASSERT_TRUE(saved.ok()) << saved.error->what();
    EXPECT_TRUE(saved.value.Saved);
    // Saved and SyncError are set together: the file has been written, yet the database could not
    // follow it.
    ASSERT_TRUE(saved.value.SyncError);
    EXPECT_NE(saved.value.SyncError->find("balance"), std::string::npos) << *saved.value.SyncError;
    EXPECT_EQ(slurp(dir.file("sub.ledger")), std::string(kJournal) + kGift);
    ASSERT_TRUE(saved.value.File);
    EXPECT_EQ(saved.value.File->Versions->size(), round);
    std::string text;
    ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, saved.value); }));
    EXPECT_NE(text.find(R"("saved":true,"file":{)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("sync_error":")"), std::string::npos) << text;
  }
}

TEST_F(EditorTest, IncludeLoopsAreRefusedBeforeAnyProgramRuns) {
  dir.write("personal.ledger", "include main.ledger\n");
  for (std::string text : {"include main.ledger\n", "include personal.ledger\n"}) {
    auto saved = save("main.ledger", std::string(kJournal) + text);
    ASSERT_FALSE(saved.ok()) << text;
    EXPECT_EQ(saved.error->code(), ErrorCode::InvalidInput);
    EXPECT_TRUE(std::string(saved.error->what()).starts_with("line 4: ")) << saved.error->what();
    EXPECT_EQ(slurp(journal), kJournal);
  }
  // Validation while typing refuses the loop too, as a failed Result and not as a list of errors.
  EXPECT_FALSE(ValidateFile(*state, "main.ledger", "include personal.ledger\n").ok());
}

TEST_F(EditorTest, AReadOnlyFileIsNotReplaced) {
  // On POSIX, renaming over a file needs write permission on the folder and not on the file, so
  // mode 0444 would not by itself prevent a replacement. The refusal has to come from looking at
  // the mode.
  fs::permissions(journal, fs::perms(0444));
  auto before = entries(dir.path());
  // Appending and saving whole are separate entry points and must give the same answer: a
  // successful Result with Status 403 and a reason, and nothing changed on disk.
  for (bool append : {false, true}) {
    auto saved = append ? AppendFile(*state, "main.ledger", kGift)
                        : save("main.ledger", std::string(kJournal) + kGift);
    ASSERT_TRUE(saved.ok());
    EXPECT_FALSE(saved.value.Saved);
    EXPECT_EQ(saved.value.Status, 403);
    ASSERT_TRUE(saved.value.Error);
    EXPECT_NE(saved.value.Error->find("read-only (mode 0444)"), std::string::npos)
        << *saved.value.Error;
    EXPECT_EQ(slurp(journal), kJournal);
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(fs::status(journal).permissions(), fs::perms(0444));
  }
}

TEST_F(EditorTest, AFailedWriteAnswersItsReason) {
  // A file size limit fails the write of the backup as a full disk would;
  // the new text is small enough for the validation's copy.
  std::string large = kJournal;
  while (large.size() < (64 << 10)) large += "; " + std::string(70, 'x') + "\n";
  dir.write("main.ledger", large);
  struct sigaction ignore {
  }, was{};
  // By default, exceeding the limit raises SIGXFSZ, which ends the process. With the signal
  // ignored, the write fails with an error that the code can report.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &was);
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered. The hard limit stays as it was, since an unprivileged process
  // could not raise it again.
  struct rlimit small = {32 << 10, old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit and the signal handler are put back straight after this call, before any assertion,
  // because a failing ASSERT returns at once and would leave them in force for later tests.
  auto saved = save("main.ledger", kJournal);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &was, nullptr);
  ASSERT_TRUE(saved.ok()) << saved.error->what();
  EXPECT_FALSE(saved.value.Saved);
  EXPECT_EQ(saved.value.Status, 500);
  ASSERT_TRUE(saved.value.Error);
  EXPECT_NE(saved.value.Error->find("File too large"), std::string::npos) << *saved.value.Error;
  EXPECT_EQ(slurp(journal), large);
  // The partly written backup and any temporary file must be gone, so that a later listing does
  // not offer a truncated version.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"main.ledger"});
  // A failed write is logged, in contrast to a rejected text, which leaves the log empty.
  EXPECT_NE(logs.find("File too large"), std::string::npos);
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, saved.value); }));
  EXPECT_NE(text.find(R"("saved":false,"error":")"), std::string::npos) << text;
}

TEST_F(EditorTest, SaveWritesThroughASymbolicLinkThatStaysInTheFolder) {
  fs::create_directories(dir.path() / "books");
  std::string target = dir.write("books/books.ledger", kJournal);
  fs::permissions(target, fs::perms(0600));
  // The regular file has to go first, since a symbolic link cannot be created over an existing
  // name.
  fs::remove(journal);
  fs::create_symlink("books/books.ledger", journal);
  std::string next = std::string(kJournal) + "; more\n";

  auto saved = save("main.ledger", next);
  ASSERT_TRUE(saved.ok()) << saved.error->what();
  ASSERT_TRUE(saved.value.Saved);
  // Renaming over the link itself would turn it into a regular file and leave the target with the
  // old text. The link must survive and the target must receive the new content with its own mode
  // kept.
  EXPECT_TRUE(fs::is_symlink(journal));
  EXPECT_EQ(slurp(target), next);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
  ASSERT_EQ(saved.value.File->Versions->size(), 1u);
  // The backup lies beside the link, under the name the user edits, and not beside the target; the
  // books folder therefore still has a single entry.
  EXPECT_EQ(slurp(dir.file(saved.value.File->Versions->front())), kJournal);
  EXPECT_EQ(entries(dir.path() / "books"), std::vector<std::string>{"books.ledger"});
  EXPECT_EQ(tempFiles(dir.path()), 0u);
}

TEST_F(EditorTest, LinksThatLeaveTheFolderAreNeitherReadNorWritten) {
  testing::TempDir elsewhere;
  std::string secret = elsewhere.write("passwd", "root:x:0:0:root:/root:/bin/bash\n");
  std::string target = elsewhere.write("target.ledger", kJournal);
  // Three roles for a link that leads out: a journal to read, a journal to write, and a backup.
  // Each has a well-formed name, so the name check alone would let it pass.
  fs::create_symlink(secret, dir.path() / "evil.ledger");
  fs::create_symlink(target, dir.path() / "out.ledger");
  fs::create_symlink(secret, dir.path() / "main.ledger.backup.2023-06-28-14-05-09.123");

  auto files = GetFiles(*state);
  ASSERT_TRUE(files.ok());
  // The listing leaves such links out without failing, so one bad link does not hide the other
  // files.
  ASSERT_EQ(files.value.Files.size(), 1u);
  EXPECT_EQ(files.value.Files[0].Name, "main.ledger");
  EXPECT_EQ(files.value.Files[0].Versions, std::vector<std::string>{});
  for (std::string name : {"evil.ledger", "main.ledger.backup.2023-06-28-14-05-09.123"}) {
    auto read = GetFile(*state, name);
    ASSERT_FALSE(read.ok()) << name;
    EXPECT_EQ(read.error->code(), ErrorCode::InvalidInput) << name;
    EXPECT_EQ(read.value.Content, "") << name;
  }
  // The link can be followed by the helper, so the base hash matches the target, and the text is
  // valid. What remains as the reason for refusal is where the link leads.
  auto saved = save("out.ledger", std::string(kJournal) + kJournal);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error->code(), ErrorCode::InvalidInput);
  EXPECT_EQ(slurp(target), kJournal);
  auto deleted = DeleteBackups(*state, "out.ledger");
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error->code(), ErrorCode::InvalidInput);
  // No backup or temporary file may appear beside the target either.
  EXPECT_EQ(entries(elsewhere.path()), (std::vector<std::string>{"passwd", "target.ledger"}));
}

TEST_F(EditorTest, SaveNeverCreatesOrEscapesTheDirectory) {
  auto before = entries(dir.path());
  // The content is valid, so only the missing file can stop the save. Saving replaces an existing
  // journal and does not create a new one.
  auto missing = save("new.ledger", kJournal);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error->code(), ErrorCode::NotFound);
  EXPECT_NE(std::string(missing.error->what()).find("new.ledger"), std::string::npos);
  EXPECT_EQ(entries(dir.path()), before);

  testing::TempDir outside;
  std::string victim = outside.write("x.ledger", "outside\n");
  fs::create_directory_symlink(outside.path(), dir.path() / "link");
  dir.write("movra.yaml", "journal_path: x\n");
  // Taken again because the link and the YAML file were added since the first snapshot.
  before = entries(dir.path());
  // The backup name does not exist here, yet the answer is InvalidInput and not NotFound: the name
  // is judged before the file is looked up, and a backup may not be saved over.
  for (std::string name : {"../x.ledger", "link/x.ledger", "movra.yaml", "", ".",
                           "main.ledger.backup.2023-06-28-14-05-09.123"}) {
    auto refused = save(name, kJournal);
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error->code(), ErrorCode::InvalidInput) << name;
  }
  EXPECT_EQ(entries(dir.path()), before);
  // The folder snapshot cannot show a write through the link, so the file outside is checked by
  // its content.
  EXPECT_EQ(slurp(victim), "outside\n");
  EXPECT_EQ(slurp(dir.file("movra.yaml")), "journal_path: x\n");
}

}  // namespace
}  // namespace movra::editor
