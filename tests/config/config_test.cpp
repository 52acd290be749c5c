/*
 * Feeds configuration texts to Config::FromString and checks the three ways they can come out.
 * Mistakes in known settings end in an InvalidConfig exception that carries the complete list of
 * messages. Unknown keys let the configuration load and are kept as warnings on it. Valid texts
 * give typed values, with enums for the choices and optionals for what may be left out. The
 * messages are compared word for word, positions included, so a change to their wording or to the
 * layout of a text here must be made on both sides.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movra::config {
namespace {

constexpr const char* kFund =
    "commodities:\n"
    "  - name: NIFTY\n"
    "    type: mutualfund\n"
    "    code: 120716\n";

// Each mistyped setting is refused with its place, its value and what is
// allowed; nothing falls back to a default.
TEST(ConfigCheck, MistypedSettingsAreErrors) {
  // Positions are line and column, both counted from 1, and for a bad value they point at the
  // value, not at its key. In the first case four blanks, the twelve letters of tax_category, the
  // colon and a blank take up 18 columns, so "equty" stands at 5:19. Where something is missing
  // there is no value to point at, and the position is that of the entry or mapping that lacks it.
  struct Case {
    std::string yaml;
    std::vector<std::string> errors;
  } cases[] = {
      {std::string(kFund) + "    tax_category: equty\n",
       {"movra.yaml:5:19: \"tax_category\" is \"equty\"; allowed values: equity, debt"}},
      {"watch_journal: maybe\n",
       {"movra.yaml:1:16: \"watch_journal\" is \"maybe\"; allowed values: true, false"}},
      {"commodities:\n  - name: NIFTY\n    type: mutualfnd\n    code: 120716\n",
       {"movra.yaml:3:11: \"type\" is \"mutualfnd\"; allowed values: mutualfund, nps, stock"}},
      {"ledger_cli: HLEDGER\n",
       {"movra.yaml:1:13: \"ledger_cli\" is \"HLEDGER\"; allowed values: ledger, hledger"}},
      {std::string(kFund) + "    harvest: 365d\n",
       {"movra.yaml:5:14: \"harvest\" must be a whole number of days, not \"365d\""}},
      {"retirement:\n  swr: four\n", {"movra.yaml:2:8: \"swr\" must be a number, not \"four\""}},
      {"retirement:\n  swr: 0\n", {"movra.yaml:2:8: \"swr\" must be more than 0, not \"0\""}},
      {"allocation_targets:\n  - name: Equity\n    target: sixty\n",
       {"movra.yaml:3:13: \"target\" must be a number, not \"sixty\""}},
      {std::string(kFund) + "  - name: NIFTY\n    type: mutualfund\n    code: 100822\n",
       {"movra.yaml:5:5: the commodity \"NIFTY\" is configured twice (first on line 2)"}},
      {"schedule_al:\n  - code: bank\n    accounts: ['Assets:[Bank', ' Assets:Checking', '']\n",
       {"movra.yaml:3:16: the pattern \"Assets:[Bank\" in \"accounts\" cannot match any account: "
        "its brackets or backslashes are malformed",
        "movra.yaml:3:32: the pattern \" Assets:Checking\" in \"accounts\" cannot match any "
        "account: account names neither begin nor end with a blank",
        "movra.yaml:3:52: the pattern \"\" in \"accounts\" cannot match any account: it is "
        "empty"}},
      {"commodities: NIFTY\n",
       {"movra.yaml:1:14: \"commodities\" must be a list of entries, not the text \"NIFTY\""}},
      {"journal_path: [a.ledger, b.ledger]\n",
       {"movra.yaml:1:15: \"journal_path\" must be a text, not a list"}},
      {"benchmark: {name: IDX, code: 120716}\n",
       {"movra.yaml:1:12: \"benchmark\" has no \"type\""}},
      {"commodities:\n  - name: RELIANCE\n    type: stock\n",
       {"movra.yaml:2:5: the commodity \"RELIANCE\" has a type (stock) but no code to fetch its "
        "prices by"}},
      {"commodities:\n  - type: stock\n    code: RELIANCE.NS\n",
       {"movra.yaml:2:5: an entry of \"commodities\" has no \"name\""}},
      {std::string(kFund) + "    Name: NIFTY50\n",
       {"movra.yaml:5:5: \"Name\" is given twice in an entry of \"commodities\" (first on line "
        "2)"}},
      {"- journal_path: x.ledger\n",
       {"movra.yaml:1:1: the configuration must be a mapping of settings, not a list"}},
      // Every mistake of the file at once.
      {"watch_journal: maybe\nledger_cli: legder\n",
       {"movra.yaml:1:16: \"watch_journal\" is \"maybe\"; allowed values: true, false",
        "movra.yaml:2:13: \"ledger_cli\" is \"legder\"; allowed values: ledger, hledger"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    // EXPECT_THROW would check only the type, while the messages inside the exception matter here.
    try {
      Config::FromString(c.yaml);
      // Reached only if nothing was thrown. An exception of another type is not caught below and
      // fails the test by itself.
      ADD_FAILURE() << "accepted";
    } catch (const InvalidConfig& e) {
      // The whole list is compared, so an extra message, a missing one or a different order fails
      // too.
      EXPECT_EQ(e.Errors(), c.errors);
    }
  }
}

TEST(ConfigCheck, UnknownKeysAreWarningsWithTheNearestKnownKey) {
  // The second argument is only the name used in the messages; the settings come from the text.
  // Without it the messages say movra.yaml, as in the test above.
  auto config = Config::FromString(std::string(kFund) +
                                       "    tax_catgory: equity\n"
                                       "    colour: blue\n"
                                       "watch_jornal: false\n"
                                       "retirement:\n"
                                       "  SWR: 3\n"
                                       "  savngs: ['Assets:*']\n",
                                   "/home/asha/movra.yaml");
  EXPECT_EQ(config.Warnings(),
            (std::vector<std::string>{
                "/home/asha/movra.yaml:5:5: unknown key \"tax_catgory\" in an entry of "
                "\"commodities\"; did you mean tax_category?",
                "/home/asha/movra.yaml:6:5: unknown key \"colour\" in an entry of \"commodities\" "
                "is ignored",
                "/home/asha/movra.yaml:7:1: unknown key \"watch_jornal\"; did you mean "
                "watch_journal?",
                "/home/asha/movra.yaml:10:3: unknown key \"savngs\" in \"retirement\"; did you "
                "mean savings?"}));
  // What is known is read; the unknown keys change nothing.
  EXPECT_EQ(config.Commodities()[0].Tax, TaxCategory::None);
  // The misspelt key said false, yet watching stays on: the suggestion is only shown, never
  // applied.
  EXPECT_TRUE(config.WatchJournal());
  EXPECT_EQ(config.RetirementSettings().SWR, 3);
}

TEST(ConfigCheck, TypedValues) {
  // The entries cover what may be left out. GOLD has neither type nor code, which is allowed
  // because only an entry with a type needs a code to fetch prices by. NPS_E writes its key as
  // "Type" and must still be understood.
  auto config = Config::FromString(
      "ledger_cli: hledger\n"
      "db_path: movra.db\n"
      "commodities:\n"
      "  - name: NIFTY\n    type: mutualfund\n    code: 120716\n    tax_category: equity\n"
      "    harvest: 365\n"
      "  - name: NPS_E\n    Type: nps\n    code: SM008001\n    tax_category: debt\n"
      "  - name: RELIANCE\n    type: stock\n    code: RELIANCE.NS\n"
      "  - name: GOLD\n    harvest: 30\n"
      "benchmark: {type: stock, code: ^NSEI}\n"
      "watch_journal: no\n");
  // No key of this text may count as unknown, the capitalised one included.
  EXPECT_TRUE(config.Warnings().empty());
  EXPECT_EQ(config.LedgerCli(), Backend::HLedger);
  EXPECT_EQ(config.DBPath(), "movra.db");
  const auto& c = config.Commodities();
  // Must hold before the entries are indexed up to c[3].
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].Type, CommodityType::MutualFund);
  EXPECT_EQ(c[0].Tax, TaxCategory::Equity);
  EXPECT_EQ(c[0].Harvest, 365);
  EXPECT_EQ(c[1].Type, CommodityType::NPS);
  EXPECT_EQ(c[1].Tax, TaxCategory::Debt);
  EXPECT_EQ(c[2].Type, CommodityType::Stock);
  // An absent type is an empty optional, distinct from each of the real types.
  EXPECT_EQ(c[3].Type, std::nullopt);
  EXPECT_EQ(c[3].Harvest, 30);
  // The benchmark is optional as well, and the next line dereferences it.
  ASSERT_TRUE(config.Benchmark());
  // The benchmark was given no name, so its code serves as one.
  EXPECT_EQ(config.Benchmark()->Name, "^NSEI");
  EXPECT_FALSE(config.WatchJournal());
  // An empty file is the empty configuration.
  EXPECT_EQ(Config::FromString("").DefaultCurrency(), "INR");
}

}  // namespace
}  // namespace movra::config
