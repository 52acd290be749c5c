/*
 * Checks the yearly schedule of assets and liabilities from its configuration to its JSON. The
 * fixture's ledger holds the sections' account patterns; a test sets postings, and GetScheduleAL
 * turns the snapshot into one entry per section for each financial year up to the given day.
 * Sections fixes the order of these entries, so the tests compare amounts and mapped flags by
 * position. The last test needs no ledger, because a malformed pattern already fails while the
 * configuration is read.
 */
#include "reports/schedule_al.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "log/log.h"
#include "schedule_al_fixture.h"
#include "support/ledger.h"
#include "utils/calendar.h"
#include "utils/error.h"

namespace movra::reports {
namespace {

using testing::Ledger;
using testing::MakePosting;

// The order matters as much as the texts: the amounts in the tests below are read by their
// position in this list.
TEST(ScheduleALSections, TheReturnsTenRowsInOrder) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& s : Sections()) rows.push_back({s.Code, s.Section, s.Details});
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"immovable", "A (1)", "Immovable Assets"},
                      {"metal", "B (1) (i)", "Jewellery, bullion etc"},
                      {"art", "B (1) (ii)",
                       "Archaeological collections, drawings, painting, sculpture or any work of "
                       "art"},
                      {"vechicle", "B (1) (iii)", "Vehicles, yachts, boats and aircrafts"},
                      {"bank", "B (1) (iv) (a)", "Financial assets: Bank (including all deposits)"},
                      {"share", "B (1) (iv) (b)", "Financial assets: Shares and securities"},
                      {"insurance", "B (1) (iv) (c)", "Financial assets: Insurance policies"},
                      {"loan", "B (1) (iv) (d)", "Financial assets: Loans and advances given"},
                      {"cash", "B (1) (iv) (e)", "Financial assets: Cash in hand"},
                      {"liability", "C (1)", "Liabilities"},
                  }));
}

// Each test gets a new ledger with the shared configuration, so postings do not pass from one test
// to the next.
class ScheduleALReport : public ::testing::Test {
 protected:
  Ledger l{kConfig};
};

TEST_F(ScheduleALReport, CostOfOpenLotsPerSectionAtEachYearEnd) {
  l.SetPostings({
      MakePosting(day(2021, 5, 15), "Assets:Checking", "INR", 10000, 10000),
      MakePosting(day(2021, 6, 1), "Assets:Equity:F1", "F1", 10, 1000),
      MakePosting(day(2021, 6, 1), "Assets:Checking", "INR", -1000, -1000),
      // Half the units sold, at a profit: the remaining cost stays 500.
      MakePosting(day(2022, 3, 31), "Assets:Equity:F1", "F1", -5, -700),
      MakePosting(day(2022, 3, 31), "Assets:Checking", "INR", 700, 700),
      // 1 April belongs to the next year only.
      MakePosting(day(2022, 4, 1), "Assets:Gold", "GOLD", 1, 5000),
      MakePosting(day(2022, 4, 1), "Assets:Checking", "INR", -5000, -5000),
      MakePosting(day(2022, 4, 1), "Liabilities:Loan", "INR", -100000, -100000),
  });
  // 10 June 2023 lies in 2023-24, so that year is listed although it has no postings, and it is
  // dated at its end, 31 March 2024, which is later than the day asked for.
  ScheduleALs got = GetScheduleAL(l.snapshot(), day(2023, 6, 10));

  std::vector<std::string> labels;
  for (const auto& [label, year] : got.ByYear) labels.push_back(label);
  ASSERT_EQ(labels, (std::vector<std::string>{"2021 - 22", "2022 - 23", "2023 - 24"}));
  EXPECT_EQ(got.ByYear.at("2021 - 22").Date, day(2022, 3, 31));
  EXPECT_EQ(got.ByYear.at("2023 - 24").Date, day(2024, 3, 31));

  //                                  immov metal art veh bank share ins loan cash liab
  EXPECT_EQ(amounts(got.ByYear.at("2021 - 22")),
            (std::vector<double>{0, 0, 0, 0, 9700, 500, 0, 0, 0, 0}));
  // The gold of 1 April moves 5000 from bank to metal. The loan of the same day matches the
  // pattern Liabilities:* and yet the liability row stays 0, as the amounts come from asset
  // postings.
  EXPECT_EQ(amounts(got.ByYear.at("2022 - 23")),
            (std::vector<double>{0, 5000, 0, 0, 4700, 500, 0, 0, 0, 0}));
  // A year without postings repeats the holdings of the one before.
  EXPECT_EQ(amounts(got.ByYear.at("2023 - 24")), amounts(got.ByYear.at("2022 - 23")));
  for (const auto& [label, year] : got.ByYear)
    for (size_t i = 0; i < Sections().size(); ++i)
      EXPECT_EQ(year.Entries[i].Section.Code, Sections()[i].Code);
  // A section is mapped when its entry names an asset account of the
  // journal, in every year (the gold bought in 2022 too): the liability's
  // Liabilities:* names none, and unconfigured sections are not mapped.
  for (const auto& [label, year] : got.ByYear) {
    std::vector<bool> mapped;
    for (const auto& e : year.Entries) mapped.push_back(e.Mapped);
    EXPECT_EQ(mapped, (std::vector<bool>{false, true, false, false, true, true, false, false, false,
                                         false}))
        << label;
  }

  std::string text;
  ScheduleALs one;
  one.ByYear["2021 - 22"] = got.ByYear.at("2021 - 22");
  // One entry is enough to fix the names, order and formats of all fields, and it keeps the
  // expected text short.
  one.ByYear["2021 - 22"].Entries.resize(1);
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, one); }));
  EXPECT_EQ(text,
            R"j({"schedule_als":{"2021 - 22":{"entries":[{"section":{"code":"immovable",)j"
            R"j("section":"A (1)","details":"Immovable Assets"},"amount":0.0,"mapped":false}],)j"
            R"j("date":"2022-03-31T00:00:00Z"}}})j");
}

// A journal with only a liability has no year to list; the answer must still be an object, not
// null.
TEST_F(ScheduleALReport, NoAssetPostingsGiveAnEmptyObject) {
  l.SetPostings({MakePosting(day(2022, 4, 1), "Liabilities:Loan", "INR", -100, -100)});
  std::string text;
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) {
    return WriteJSON(w, GetScheduleAL(l.snapshot(), day(2023, 6, 10)));
  }));
  EXPECT_EQ(text, R"({"schedule_als":{}})");
}

// A pattern that cannot match is refused with the configuration, before
// any report runs.
TEST(ScheduleALGlobs, AMalformedGlobIsRefusedWithTheConfiguration) {
  try {
    config::Config::FromString(
        "default_currency: INR\nschedule_al:\n  - code: bank\n    accounts: [\"Assets:[\"]\n");
    FAIL() << "no failure";
  } catch (const config::InvalidConfig& e) {
    EXPECT_EQ(e.Errors(),
              std::vector<std::string>{
                  "movra.yaml:4:16: the pattern \"Assets:[\" in \"accounts\" cannot match "
                  "any account: its brackets or backslashes are malformed"});
  }
}

}  // namespace
}  // namespace movra::reports
