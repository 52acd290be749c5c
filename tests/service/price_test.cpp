/*
 * Exercises price lookup and valuation on snapshots built from in-memory rows. Fetched prices and
 * postings go into a Ledger, whose snapshot offers a price cache; the lookups then take that
 * cache, a commodity or posting, and a date. A commodity with fetched rows is priced from those
 * alone, and one without them from the unit prices its postings imply. Where no price applies, a
 * holding is valued at its own amount.
 */
#include "service/price.h"

#include <gtest/gtest.h>

#include "log/log.h"
#include "support/ledger.h"
#include "utils/error.h"

namespace movra::service {
namespace {

using testing::Ledger;
using testing::MakePosting;
using testing::MakePrice;

Time april(int day) { return Time::Date(2023, 4, day); }

TEST(PriceCache, LooksUpTheLatestPriceOnOrBeforeTheDate) {
  Ledger l;
  // The rows are given out of date order, so the cache has to sort them itself.
  l.SetPrices("1", {MakePrice(april(5), "NIFTY", 105), MakePrice(april(1), "NIFTY", 101),
                    MakePrice(april(10), "NIFTY", 110)});
  l.SetPostings({MakePosting(april(1), "Assets:Equity:NIFTY", "NIFTY", 2, 150)});

  // A unit of 0 stands for a date before the first price. A price holds from its own instant until
  // the next one, so noon on 5 April still gives 105, and the last price holds for years after.
  struct Case {
    Time date;
    double unit;
  } cases[] = {{april(4), 101},
               {april(5), 105},
               {april(5).Add(std::chrono::hours(12)), 105},
               {april(9), 105},
               {april(10), 110},
               {Time::Date(2030, 1, 1), 110},
               {Time::Date(2023, 3, 31), 0}};
  Posting holding = MakePosting(april(1), "Assets:Equity:NIFTY", "NIFTY", 2, 150);
  for (const auto& c : cases) {
    SCOPED_TRACE(timetext::FormatStored(c.date));
    EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "NIFTY", c.date).Value, c.unit);
    // Two units on 4 April are worth 2 * 101 = 202; on 31 March there is no price yet, so the
    // value falls back to the amount of 150.
    EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, holding, c.date), c.unit ? c.unit * 2 : 150);
  }
  // For a commodity the cache knows, a date that is too early gives an empty Price rather than an
  // error. Callers have to look at the value or the ID to notice it.
  Price none = GetUnitPrice(*l.snapshot().prices, "NIFTY", Time::Date(2023, 3, 31));
  EXPECT_EQ(none.ID, 0u);
  EXPECT_TRUE(none.CommodityName.empty());
  EXPECT_TRUE(none.Date.IsZero());

  auto all = GetAllPrices(*l.snapshot().prices, "NIFTY");
  ASSERT_EQ(all.size(), 3u);
  // The list runs from newest to oldest.
  EXPECT_EQ(all[0].Date, april(10));
  EXPECT_EQ(all[2].Date, april(1));
  EXPECT_EQ(all[0].CommodityType, "mutualfund");
  EXPECT_NE(all[0].ID, 0u);
}

TEST(PriceCache, JournalOnlyCommodityIsPricedFromItsPostings) {
  Ledger l;
  l.SetPostings({
      MakePosting(Time::Date(2023, 1, 1), "Assets:Gold", "GOLD", 10, 1000),
      MakePosting(Time::Date(2023, 1, 1), "Assets:Checking", "INR", -1000, -1000),
      MakePosting(Time::Date(2023, 2, 1), "Assets:Gold", "GOLD", 10, 1200),
      // Same day, different unit prices: the one stored later sets the price.
      MakePosting(Time::Date(2023, 3, 1), "Assets:Gold", "GOLD", 1, 130),
      MakePosting(Time::Date(2023, 3, 1), "Assets:Gold", "GOLD", 1, 125),
      // No units: no price, and no NaN in the values.
      MakePosting(Time::Date(2023, 4, 1), "Assets:Gold", "GOLD", 0, 5),
  });
  // Twenty units follow the implied unit price: 1000 / 10 = 100 in January, 1200 / 10 = 120 in
  // February and 125 from March, hence 2000, 2400 and 2500. The amount of 2200 differs from all
  // three, so a fallback to cost would show.
  Posting twenty = MakePosting(Time::Date(2023, 1, 1), "Assets:Gold", "GOLD", 20, 2200);
  EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, twenty, Time::Date(2023, 1, 15)), 2000);
  EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, twenty, Time::Date(2023, 2, 15)), 2400);
  EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, twenty, Time::Date(2023, 4, 15)), 2500);
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "GOLD", Time::Date(2023, 3, 1)).Value, 125);

  auto all = GetAllPrices(*l.snapshot().prices, "GOLD");
  // Five GOLD postings leave three prices: the two of 1 March share one entry, and the posting
  // without units adds none.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Value, 125);
  EXPECT_EQ(all[2].Value, 100);
  // A price derived from postings has no stored row behind it, so its ID is 0 and its type is
  // empty, and the commodity's name serves as its ID too.
  EXPECT_EQ(all[1].ID, 0u);
  EXPECT_EQ(all[1].CommodityType, "");
  EXPECT_EQ(all[1].CommodityID, "GOLD");
  EXPECT_EQ(all[1].CommodityName, "GOLD");
  std::string text;
  json::Serialize(text, [&](json::Writer& w) { return model::price::WriteJSON(w, all[2]); });
  EXPECT_EQ(text, R"({"id":0,"date":"2023-01-01T00:00:00Z","commodity_type":"",)"
                  R"("commodity_id":"GOLD","commodity_name":"GOLD","value":100.0})");

  // The default currency never gets prices from postings.
  try {
    GetUnitPrice(*l.snapshot().prices, "INR", Time::Date(2023, 1, 1));
    FAIL() << "no fatal";
  } catch (const movra::Error& e) {
    // The text names the commodity and how to get it a price.
    EXPECT_EQ(std::string(e.what()).rfind("Price not found INR: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("movra update"), std::string::npos);
  }
  // A commodity with neither fetched rows nor postings is an error here, whereas GetMarketPrice
  // values such a posting at its amount.
  EXPECT_THROW(GetAllPrices(*l.snapshot().prices, "SILVER"), movra::Error);
  Posting cash = MakePosting(Time::Date(2023, 1, 1), "Assets:Checking", "INR", 7, 7);
  // Cash is worth its own amount on any date, even one long before the first posting.
  EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, cash, Time::Date(2000, 1, 1)), 7);
}

TEST(PriceCache, FetchedRowsAloneSetThePriceOfAConfiguredCommodity) {
  Ledger l("default_currency: EUR\n");
  // Both rows carry 10 April, so 111 wins and ten units are worth 1110.
  l.SetPrices("1", {MakePrice(april(10), "NIFTY", 110), MakePrice(april(10), "NIFTY", 111)});
  l.SetPostings({MakePosting(april(1), "Assets:Equity:NIFTY", "NIFTY", 10, 900),
                 MakePosting(april(1), "Assets:Checking", "EUR", -900, -900),
                 MakePosting(april(1), "Assets:Cash", "INR", 50, 50)});
  Posting p = MakePosting(april(1), "Assets:Equity:NIFTY", "NIFTY", 10, 900);
  // Before the first fetched price the holding stays at cost, although the
  // postings imply a price of 90.
  EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, p, april(5)), 900);
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "NIFTY", april(5)).Value, 0);
  // Two rows of one date: the later stored row stays.
  EXPECT_EQ(GetMarketPrice(*l.snapshot().prices, p, april(10)), 1110);
  EXPECT_EQ(GetAllPrices(*l.snapshot().prices, "NIFTY").size(), 1u);
  // INR is an ordinary commodity when another currency is the default.
  EXPECT_EQ(GetUnitPrice(*l.snapshot().prices, "INR", april(1)).Value, 1);
  EXPECT_TRUE(IsCurrency(*l.snapshot().prices, "EUR"));
  // Currency names are compared with their letter case.
  EXPECT_FALSE(IsCurrency(*l.snapshot().prices, "eur"));
}

TEST(PriceCache, UnknownCommodityIsValuedAtItsAmountWithAnInfoLine) {
  Ledger l;
  std::string logged;
  // The sink points at a local string, so it is cleared right after the call, before anything else
  // can log into it or the string goes out of scope.
  log::SetSinkForTesting(&logged);
  Posting p = MakePosting(april(1), "Assets:X", "FOO", 10, 1000);
  p.TransactionID = "7";
  double value = GetMarketPrice(*l.snapshot().prices, p, april(2));
  log::SetSinkForTesting(nullptr);
  EXPECT_EQ(value, 1000);
  EXPECT_EQ(logged, log::Format(log::Level::Info,
                                "Not found {0 7 2023-04-01 00:00:00 +0000 UTC payee Assets:X FOO "
                                "10 1000 0}"));
}

TEST(PriceCache, RecordTextFollowsTheDefaultRecordForm) {
  // 1500 ms past midnight UTC is 05:30:01.5 at an offset of 330 minutes. The empty transaction ID
  // and payee still take their place, which leaves the double spaces in the expected text.
  Posting p = MakePosting(Time::Date(2023, 4, 1).Add(std::chrono::milliseconds(1500)).InZone(330),
                          "Assets:X", "FOO", 1234567, 0.00001, "");
  p.ID = 12;
  p.MarketAmount = -2.5;
  EXPECT_EQ(RecordText(p),
            "{12  2023-04-01 05:30:01.5 +0530 +0530  Assets:X FOO 1.234567e+06 "
            "1e-05 -2.5}");
  // These values sit at the edges of the number format: 123456 and 0.0001 stay plain, while
  // 1234567 and 0.00001 above switch to an exponent.
  p.Quantity = 123456;
  p.Amount = 0.0001;
  p.MarketAmount = 1e21;
  EXPECT_EQ(RecordText(p).substr(RecordText(p).find("FOO")), "FOO 123456 0.0001 1e+21}");
}

TEST(PriceCache, PopulateMarketPriceValuesCopiesNow) {
  Ledger l;
  Time now = Time::Now();
  // Tomorrow's price of 1 must be ignored: three units give 3 * 100 = 300, not 3.
  l.SetPrices("1",
              {MakePrice(april(1), "NIFTY", 100), MakePrice(now.AddDate(0, 0, 1), "NIFTY", 1)});
  std::vector<Posting> in = {MakePosting(april(1), "Assets:Equity:NIFTY", "NIFTY", 3, 250),
                             MakePosting(april(1), "Assets:Checking", "INR", -250, -250)};
  auto out = PopulateMarketPrice(*l.snapshot().prices, in, Time::Now());
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].MarketAmount, 300);
  EXPECT_EQ(out[1].MarketAmount, -250);
  EXPECT_EQ(out[0].Account, "Assets:Equity:NIFTY");
  // The input keeps its zero market amount, as the values are set on copies.
  EXPECT_EQ(in[0].MarketAmount, 0);
}

}  // namespace
}  // namespace movra::service
