// The two scheme directories: mutual funds (`schemes`) and NPS (`nps_schemes`).
#include "model/mutualfund/scheme/scheme.h"

#include <gtest/gtest.h>

#include "db/db.h"
#include "log/log.h"
#include "model/nps/scheme/scheme.h"
#include "support/tempdir.h"
#include "utils/error.h"

namespace movra::model {
namespace {

namespace mf = mutualfund::scheme;
namespace np = nps::scheme;

class SchemeStore : public ::testing::Test {
 protected:
  // dir is declared before db because the initialiser of db calls dir.file, and members are
  // initialised in declaration order. No table exists at this point: each test has to call Migrate
  // itself, and ReadersWithoutATable depends on that.
  testing::TempDir dir;
  db::DB db = db::Database::Open(dir.file("s.db"));
};

TEST_F(SchemeStore, MutualFundDirectory) {
  mf::Migrate(*db);
  EXPECT_EQ(mf::Count(*db), 0);
  // This row is there to be displaced. If the second UpsertAll added to the table instead of
  // replacing it, Count would be 6 and "Old AMC" would turn up among the AMCs.
  mf::UpsertAll(*db, {{0, "Old AMC", "1", "Old", "Open Ended", "C", "Old NAV"}});
  mf::UpsertAll(*db, {
                         {0, "Axis", "120503", "Axis ELSS", "Open Ended", "ELSS", "Axis G"},
                         {0, "Axis", "120504", "Axis ELSS", "Open Ended", "ELSS", "Axis D"},
                         {0, "Axis", "100001", "Axis FMP", "Close Ended", "Debt", "Axis FMP"},
                         {0, "HDFC", "119551", "HDFC Index", "Open Ended", "Index", "HDFC G"},
                         {0, "Axis", "120599", "Axis Copy", "Open Ended", "ELSS", "Axis G"},
                     });
  EXPECT_EQ(mf::Count(*db), 5);

  auto amcs = mf::GetAMCs(*db);
  std::sort(amcs.begin(), amcs.end());
  EXPECT_EQ(amcs, (std::vector<std::string>{"Axis", "HDFC"}));

  auto names = mf::GetNAVNames(*db, "Axis");
  // The comparison is exact, so sorting keeps the test independent of the order in which the rows
  // come back.
  std::sort(names.begin(), names.end());
  // Only open-ended schemes are offered, and names are not de-duplicated.
  EXPECT_EQ(names, (std::vector<std::string>{"Axis D", "Axis G", "Axis G"}));
  EXPECT_TRUE(mf::GetNAVNames(*db, "Nobody").empty());

  // Two rows carry this AMC and NAV name, 120503 and 120599.
  auto found = mf::FindScheme(*db, "Axis", "Axis G");
  EXPECT_EQ(found.Code, "120503");  // the first by id
  EXPECT_EQ(found.ID, 1u);          // the table was replaced, so numbering starts again
  EXPECT_EQ(found.Category, "ELSS");
  try {
    // "Axis FMP" does exist, so this also shows that a near match is not enough.
    mf::FindScheme(*db, "Axis", "Axis FMPX");
    FAIL() << "a missing scheme must be fatal";
  } catch (const movra::Error& e) {
    EXPECT_STREQ(e.what(), "record not found");
  }
}

TEST_F(SchemeStore, NpsDirectory) {
  np::Migrate(*db);
  // HDFC Pension occurs twice and one manager is empty, so four rows give three distinct managers,
  // the empty one included.
  np::UpsertAll(*db, {{0, "HDFC Pension", "SM008001", "HDFC E"},
                      {0, "HDFC Pension", "SM008002", "HDFC C"},
                      {0, "SBI Pension", "SM001001", "SBI E"},
                      {0, "", "SM009009", "No manager"}});
  EXPECT_EQ(np::Count(*db), 4);
  auto pfms = np::GetPFMs(*db);
  std::sort(pfms.begin(), pfms.end());
  EXPECT_EQ(pfms, (std::vector<std::string>{"", "HDFC Pension", "SBI Pension"}));
  auto names = np::GetSchemeNames(*db, "HDFC Pension");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HDFC C", "HDFC E"}));
  EXPECT_TRUE(np::GetSchemeNames(*db, "UTI Pension").empty());
  EXPECT_EQ(np::FindScheme(*db, "SBI Pension", "SBI E").SchemeID, "SM001001");
  // Both names exist, but in different rows: manager and scheme must match together.
  EXPECT_THROW(np::FindScheme(*db, "SBI Pension", "HDFC E"), movra::Error);

  // An empty list still replaces the table, which leaves it with no rows.
  np::UpsertAll(*db, {});
  EXPECT_EQ(np::Count(*db), 0);
}

TEST_F(SchemeStore, ReadersWithoutATable) {
  // The search asks before anything was fetched: counts and lists are empty.
  EXPECT_EQ(mf::Count(*db), 0);
  EXPECT_EQ(np::Count(*db), 0);
  EXPECT_TRUE(mf::GetAMCs(*db).empty());
  EXPECT_TRUE(mf::GetNAVNames(*db, "Axis").empty());
  EXPECT_TRUE(np::GetPFMs(*db).empty());
  EXPECT_TRUE(np::GetSchemeNames(*db, "x").empty());
  // Without the table a lookup or a write throws, even a write with nothing to insert.
  EXPECT_THROW(mf::FindScheme(*db, "a", "b"), movra::Error);
  EXPECT_THROW(mf::UpsertAll(*db, {}), movra::Error);
}

}  // namespace
}  // namespace movra::model
