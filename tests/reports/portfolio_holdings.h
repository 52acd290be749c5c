// The funds, prices and disclosed holdings the portfolio allocation tests
// look through, for a Ledger or a LedgerDB.
#pragma once

#include <string>
#include <utility>

#include "model/portfolio/portfolio.h"
#include "support/ledger.h"
#include "utils/calendar.h"

namespace movra::reports::portfolio_allocation {

// Taken once at program start, so postings, prices and expectations built from it agree even if a
// run crosses midnight.
inline const Time kToday = utils::ToDate(Time::Now());
inline Time daysAgo(int n) { return kToday.AddDate(0, 0, -n); }

// The codes must match the ones StoreHoldings passes to SetPrices, or a fund and its prices no
// longer belong together.
inline constexpr const char* kConfig =
    "default_currency: INR\n"
    "commodities:\n"
    "  - name: FUNDA\n    type: mutualfund\n    code: 100\n"
    "  - name: FUNDB\n    type: mutualfund\n    code: 200\n"
    "  - name: FUNDC\n    type: mutualfund\n    code: 300\n"
    "  - name: FUNDZ\n    type: mutualfund\n    code: 400\n";

// Five of the six strings in a row describe the security and the compiler cannot tell them apart,
// so keep the argument order: the ISIN comes after the industry and lands in SecurityID.
inline Portfolio holding(const std::string& fund, const std::string& name, const std::string& type,
                         const std::string& rating, const std::string& industry,
                         const std::string& isin, double percentage) {
  Portfolio p;
  p.CommodityType = "mutualfund";
  p.ParentCommodityID = fund;
  p.SecurityID = isin;
  p.SecurityName = name;
  p.SecurityType = type;
  p.SecurityRating = rating;
  p.SecurityIndustry = industry;
  p.Percentage = percentage;
  return p;
}

// Every fund at 100 today. FUNDA is worth 10000 over two accounts, FUNDB
// 5000, FUNDZ 1000; FUNDC was sold entirely.
template <class Tables>
void StoreHoldings(Tables& ledger) {
  // Only the Assets legs make up the stated worth: (60 + 40) * 100 = 10000 for FUNDA. The 5 units
  // under Expenses:Fees would add 500 if a report failed to filter by account, and the FUNDC legs
  // cancel to 0 units.
  ledger.SetPostings({
      testing::MakePosting(daysAgo(30), "Assets:Equity:FUNDA", "FUNDA", 60, 3000),
      testing::MakePosting(daysAgo(30), "Assets:Retirement:FUNDA", "FUNDA", 40, 2000),
      testing::MakePosting(daysAgo(30), "Expenses:Fees", "FUNDA", 5, 250),
      testing::MakePosting(daysAgo(20), "Assets:Equity:FUNDB", "FUNDB", 50, 4000),
      testing::MakePosting(daysAgo(20), "Assets:Equity:FUNDC", "FUNDC", 10, 900),
      testing::MakePosting(daysAgo(10), "Assets:Equity:FUNDC", "FUNDC", -10, -950),
      testing::MakePosting(daysAgo(10), "Assets:Equity:FUNDZ", "FUNDZ", 10, 800),
  });
  // The first price predates the oldest posting. The later one differs from cost, so FUNDB gives
  // 50 * 100 = 5000 against 4000 paid. The first element spells out std::pair because the bare
  // braces after it cannot fix the list's type.
  for (auto [name, code] :
       {std::pair{"FUNDA", "100"}, {"FUNDB", "200"}, {"FUNDC", "300"}, {"FUNDZ", "400"}})
    ledger.SetPrices(code, {testing::MakePrice(daysAgo(40), name, 80, code),
                            testing::MakePrice(daysAgo(1), name, 100, code)});
}

}  // namespace movra::reports::portfolio_allocation
