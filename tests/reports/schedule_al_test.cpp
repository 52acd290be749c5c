#include "reports/schedule_al.h"

#include <gtest/gtest.h>

#include <random>

#include "config/config.h"
#include "log/log.h"
#include "query/query.h"
#include "support/ledger_db.h"
#include "support/test_server.h"
#include "utils/calendar.h"
#include "utils/error.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;
using testing::MakePosting;

constexpr const char* kConfig = R"(default_currency: INR
schedule_al:
  - code: bank
    accounts: [Assets:Checking, "Assets:Bank:*"]
  - code: share
    accounts: ["Assets:Equity:*", "Assets:Debt:*"]
  - code: share
    accounts: [Assets:Checking]
  - code: gold
    accounts: ["Assets:Nothing:*"]
  - code: metal
    accounts: [Assets:Gold]
  - code: liability
    accounts: ["Liabilities:*"]
)";

Time day(int y, int m, int d) { return Time::Date(y, m, d); }

std::vector<double> amounts(const ScheduleAL& year) {
  std::vector<double> out;
  for (const auto& e : year.Entries) out.push_back(e.Amount);
  return out;
}

// The report as defined: each year's postings filtered afresh and valued by
// ComputeScheduleAL.
ScheduleALs straightforward(store::Store& store, const Time& now) {
  std::vector<Posting> kept = query::Query::Init(store.db()).Like("Assets:%").All();
  ScheduleALs out;
  for (Time b = now.AddDate(1, 0, 0);;) {
    b = utils::BeginningOfFinancialYear(b);
    std::erase_if(kept, [&](const Posting& p) { return !(p.Date < b); });
    if (kept.empty()) break;
    Time yearEnd = b.AddDate(0, 0, -1);
    out.ByYear[utils::FYHuman(yearEnd)] = {ComputeScheduleAL(store.config(), kept), yearEnd};
    b = yearEnd;
  }
  return out;
}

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

class ScheduleALReport : public ::testing::Test {
 protected:
  LedgerDB l{kConfig};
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
  ScheduleALs got = GetScheduleAL(l.snapshot(), day(2023, 6, 10));

  std::vector<std::string> labels;
  for (const auto& [label, year] : got.ByYear) labels.push_back(label);
  ASSERT_EQ(labels, (std::vector<std::string>{"2021 - 22", "2022 - 23", "2023 - 24"}));
  EXPECT_EQ(got.ByYear.at("2021 - 22").Date, day(2022, 3, 31));
  EXPECT_EQ(got.ByYear.at("2023 - 24").Date, day(2024, 3, 31));

  //                                  immov metal art veh bank share ins loan cash liab
  EXPECT_EQ(amounts(got.ByYear.at("2021 - 22")),
            (std::vector<double>{0, 0, 0, 0, 9700, 500, 0, 0, 0, 0}));
  EXPECT_EQ(amounts(got.ByYear.at("2022 - 23")),
            (std::vector<double>{0, 5000, 0, 0, 4700, 500, 0, 0, 0, 0}));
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
  one.ByYear["2021 - 22"].Entries.resize(1);
  ASSERT_TRUE(json::Serialize(text, [&](json::Writer& w) { return WriteJSON(w, one); }));
  EXPECT_EQ(text,
            R"j({"schedule_als":{"2021 - 22":{"entries":[{"section":{"code":"immovable",)j"
            R"j("section":"A (1)","details":"Immovable Assets"},"amount":0.0,"mapped":false}],)j"
            R"j("date":"2022-03-31T00:00:00Z"}}})j");
}

TEST_F(ScheduleALReport, EqualsTheYearByYearDefinitionOnAGeneratedJournal) {
  std::mt19937 rng(11);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<>(lo, hi)(rng);
  };
  const char* funds[] = {"Assets:Equity:A", "Assets:Equity:B", "Assets:Debt:C", "Assets:Gold"};
  std::vector<Posting> postings;
  std::vector<double> units(4);
  for (int d = 0; d < 6 * 365; d += 1 + int(rng() % 3)) {
    Time date = day(2017, 3, 20).AddDate(0, 0, d);
    int f = int(rng() % 4);
    double q = rng() % 4 == 0 && units[f] > 1 ? -uniform(0.1, units[f] * 0.7) : uniform(1, 30);
    units[f] += q;
    double unit = uniform(10, 90);
    postings.push_back(MakePosting(date, funds[f], "F" + std::to_string(f), q, q * unit));
    postings.push_back(MakePosting(date, "Assets:Checking", "INR", -q * unit, -q * unit));
    if (rng() % 5 == 0) postings.push_back(MakePosting(date, "Assets:Bank:FD", "INR", 300, 300));
    if (rng() % 9 == 0)
      postings.push_back(MakePosting(date, "Assets:Checking", "INR", 40000, 40000));
  }
  l.SetPostings(postings);
  const Time now = day(2023, 2, 10);
  ScheduleALs fast = GetScheduleAL(l.snapshot(), now);
  ScheduleALs reference = straightforward(l.store(), now);
  ASSERT_EQ(fast.ByYear.size(), 7u);
  ASSERT_EQ(fast.ByYear.size(), reference.ByYear.size());
  for (const auto& [label, year] : reference.ByYear) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(fast.ByYear.count(label));
    EXPECT_EQ(fast.ByYear.at(label).Date, year.Date);
    EXPECT_EQ(amounts(fast.ByYear.at(label)), amounts(year));
  }
}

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

TEST(ScheduleALRoute, AnswersTheCurrentYearFirstAndEveryYearBack) {
  LedgerDB l(kConfig);
  Time now = Time::Now();
  l.SetPostings({MakePosting(now.AddDate(-2, 0, 0), "Assets:Checking", "INR", 100, 100)});
  testing::TestServer server(l.store());
  auto res = server.Get("/api/schedule_al");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  std::string current = utils::FYHuman(now);
  EXPECT_NE(res->body.find("\"" + current + "\":{\"entries\":["), std::string::npos) << res->body;
  std::string date = timetext::FormatRFC3339(utils::EndOfFinancialYear(now));
  EXPECT_NE(res->body.find("\"date\":\"" + date + "\""), std::string::npos);
}

}  // namespace
}  // namespace movra::reports
