// The query routes over HTTP on a journal read by the real ledger: windows
// and totals against the full listings filtered here, errors, the CSV, and
// the account page against the journal, the gain and the liabilities reports.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "log/log.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/tempdir.h"
#include "support/test_server.h"
#include "sync/sync.h"

namespace movra {
namespace {

// Eight transactions with 17 postings, from which the expected numbers below follow. The checking
// balance runs -1200, 48800, 47300, 46300, 47300, 147300, 144500, 124500, and the fund's units 10,
// 15, 11. A line changed here moves those figures, the row counts and the expected CSV text.
constexpr const char* kJournal = R"(2019/03/05 Big Bazaar  ; receipt 114
    Expenses:Food    1200 INR  ; :groceries:
    Assets:Checking

2019/04/01 Salary ACME
    Income:Salary    -50000 INR
    Assets:Checking

2019/05/01 Fund house
    Assets:Equity:NIFTY    10 NIFTY @ 150 INR
    Assets:Checking

2020/01/15 Fund house
    Assets:Equity:NIFTY    5 NIFTY @ 200 INR
    Assets:Checking

2020/06/01 Fund house
    Assets:Equity:NIFTY    -4 NIFTY @ 250 INR
    Assets:Checking

2021/02/01 Bank
    Assets:Checking    100000 INR
    Liabilities:Homeloan

2021/03/01 Bank EMI
    Liabilities:Homeloan    2000 INR
    Expenses:Interest:Homeloan    800 INR
    Assets:Checking

2023/04/01 Landlord, "Flat 4"
    Expenses:Rent    20000 INR
    ; April's rent
    Assets:Checking
)";

// Serialises a value to compact JSON, so two values compare equal only when their members, the
// order of the members and the number texts agree.
std::string text(const rapidjson::Value& v) {
  rapidjson::StringBuffer b;
  rapidjson::Writer<rapidjson::StringBuffer> w(b);
  v.Accept(w);
  return b.GetString();
}

class QueryRoutes : public ::testing::Test {
 protected:
  // The order matters: the sink is in place before the sync can log, the tables exist before the
  // sync fills them, and the journal is synced before the server answers the ledger listing, which
  // the tests use as their reference.
  void SetUp() override {
    log::SetSinkForTesting(&logs);
    journal = dir.write("main.ledger", kJournal);
    db = db::Database::Open(dir.file("movra.db"));
    model::MigrateServeTables(*db);
    store = std::make_unique<store::Store>(
        db, config::Config::FromString("journal_path: " + journal + "\ndefault_currency: INR\n"));
    sync::SyncJournal(*store);
    server = std::make_unique<testing::TestServer>(*store);
    ledger = server->GetJSON("/api/ledger");
  }
  // The server goes first, while the store it was built on and the log sink are still there. The
  // sink points at the member logs, so it has to be unset before the fixture is destroyed.
  void TearDown() override {
    server.reset();
    log::SetSinkForTesting(nullptr);
  }

  // The postings of /api/ledger that keep holds, in its order.
  std::vector<std::string> expected(const std::function<bool(const rapidjson::Value&)>& keep) {
    std::vector<std::string> out;
    for (const auto& p : ledger["postings"].GetArray())
      if (keep(p)) out.push_back(text(p));
    return out;
  }

  // Every posting of a query, read a window of `limit` at a time.
  std::vector<std::string> windowed(const std::string& q, size_t limit) {
    std::vector<std::string> out;
    // The loop ends once the window reaches the count: 17 rows read 3 at a time take six requests,
    // the last at offset 15, and an empty set takes one. limit has to be above zero, or offset
    // would not advance. q goes into the URL as it is, so callers pass it percent-encoded.
    for (size_t offset = 0;; offset += limit) {
      auto page = server->GetJSON("/api/query/postings?q=" + q + "&limit=" + std::to_string(limit) +
                                  "&offset=" + std::to_string(offset));
      EXPECT_EQ(page["offset"].GetUint64(), offset);
      for (const auto& p : page["postings"].GetArray()) out.push_back(text(p));
      if (offset + limit >= page["count"].GetUint64()) break;
    }
    return out;
  }

  std::string logs;
  testing::TempDir dir;
  std::string journal;
  db::DB db;
  std::unique_ptr<store::Store> store;
  std::unique_ptr<testing::TestServer> server;
  rapidjson::Document ledger;
};

std::string account(const rapidjson::Value& p) { return p["account"].GetString(); }
std::string date(const rapidjson::Value& p) { return p["date"].GetString(); }

TEST_F(QueryRoutes, WindowsOfThePostingsListingWithTheTotalsOfTheWholeSet) {
  ASSERT_EQ(ledger["postings"].Size(), 17u);
  struct Case {
    std::string q;
    std::function<bool(const rapidjson::Value&)> keep;
  };
  // What the cases pin about queries: text matches whatever its case, terms on different fields
  // must all hold, and two note terms are alternatives. amt compares signed amounts, so the -1200
  // on checking is not above 1000. fy2019-20 runs from April 2019 to the end of March 2020, and
  // quotes keep a phrase with a space together. The predicates can compare dates as text because
  // year, month and day come in that order at fixed widths.
  const Case cases[] = {
      {"", [](auto&) { return true; }},
      {"checking", [](auto& p) { return account(p) == "Assets:Checking"; }},
      {"payee:fund%20not:checking", [](auto& p) { return account(p) == "Assets:Equity:NIFTY"; }},
      {"date:2020", [](auto& p) { return date(p).starts_with("2020-"); }},
      {"date:fy2019-20", [](auto& p) { return date(p) >= "2019-04" && date(p) < "2020-04"; }},
      {"amt:%3E1000%20not:income",
       [](auto& p) { return p["amount"].GetDouble() > 1000 && account(p) != "Income:Salary"; }},
      {"comm:nifty", [](auto& p) { return std::string(p["commodity"].GetString()) == "NIFTY"; }},
      {"payee:%22Flat%204%22", [](auto& p) { return date(p) == "2023-04-01T00:00:00Z"; }},
      // Notes: the transaction's comment holds for all its postings, a
      // posting's own only for it.
      {"note:RECEIPT", [](auto& p) { return date(p) == "2019-03-05T00:00:00Z"; }},
      {"note:groceries%20note:rent",
       [](auto& p) { return account(p) == "Expenses:Food" || account(p) == "Expenses:Rent"; }},
      {"not:note:.",
       [](auto& p) { return date(p) != "2019-03-05T00:00:00Z" && account(p) != "Expenses:Rent"; }},
  };
  for (const auto& c : cases) {
    auto want = expected(c.keep);
    EXPECT_EQ(windowed(c.q, 3), want) << c.q;
    // limit=0 asks for the count and the totals alone. They are compared with sums over the full
    // listing, which shows that the totals do not depend on the window.
    auto page = server->GetJSON("/api/query/postings?limit=0&q=" + c.q);
    EXPECT_EQ(page["count"].GetUint64(), want.size()) << c.q;
    EXPECT_TRUE(page["postings"].Empty());
    double amount = 0, market = 0;
    for (const auto& p : ledger["postings"].GetArray())
      if (c.keep(p)) amount += p["amount"].GetDouble(), market += p["market_amount"].GetDouble();
    EXPECT_NEAR(page["totals"]["amount"].GetDouble(), amount, 1e-6) << c.q;
    EXPECT_NEAR(page["totals"]["market_amount"].GetDouble(), market, 1e-6) << c.q;
  }
  // The range parameters are days, both included, ANDed with the query.
  auto ranged = server->GetJSON("/api/query/postings?q=checking&from=2019-04-01&to=2020-01-15");
  // Three checking postings fall in the range: those of the two end days, 2019-04-01 and
  // 2020-01-15, and the one of 2019-05-01 between them.
  EXPECT_EQ(ranged["count"].GetUint64(), 3u);
  auto nifty = server->GetJSON("/api/query/postings?q=comm:NIFTY");
  const auto& per = nifty["totals"]["commodities"]["NIFTY"];
  EXPECT_EQ(per["count"].GetUint64(), 3u);
  // Buys of 10 and 5 units less the 4 sold leave 11. The amounts are 10 at 150, 5 at 200 and -4 at
  // 250, so the sale takes off what it fetched, not what its units had cost.
  EXPECT_DOUBLE_EQ(per["quantity"].GetDouble(), 11);
  EXPECT_DOUBLE_EQ(per["amount"].GetDouble(), 1500 + 1000 - 1000);
  // Beyond the last row the window is empty, the count stays.
  auto beyond = server->GetJSON("/api/query/postings?offset=100");
  EXPECT_EQ(beyond["count"].GetUint64(), 17u);
  EXPECT_TRUE(beyond["postings"].Empty());
}

TEST_F(QueryRoutes, TransactionsWithAMatchingPostingComeWhole) {
  auto all = server->GetJSON("/api/transaction");
  auto page = server->GetJSON("/api/query/transactions?q=nifty&limit=2");
  EXPECT_EQ(page["count"].GetUint64(), 3u);
  EXPECT_EQ(page["postings_count"].GetUint64(), 3u);
  ASSERT_EQ(page["transactions"].Size(), 2u);
  // In the order of the full listing, with all their postings.
  std::vector<std::string> want;
  for (auto& t : all["transactions"].GetArray())
    if (std::string(t["payee"].GetString()) == "Fund house") want.push_back(text(t));
  for (size_t k = 0; k < 2; ++k) {
    rapidjson::Document t;
    // A copy is needed because matched has to be taken out before the rest can equal the listing's
    // transaction text for text. matched holds positions in the transaction's own postings array,
    // not ids.
    t.CopyFrom(page["transactions"][rapidjson::SizeType(k)], t.GetAllocator());
    ASSERT_EQ(t["matched"].Size(), 1u);
    auto at = t["matched"][0].GetUint();
    EXPECT_EQ(std::string(t["postings"][at]["account"].GetString()), "Assets:Equity:NIFTY");
    t.RemoveMember("matched");
    EXPECT_EQ(text(t), want[k]);
  }
  auto unfiltered = server->GetJSON("/api/query/transactions?limit=1000");
  EXPECT_EQ(unfiltered["count"].GetUint64(), all["transactions"].Size());
  // The postings of a whole transaction balance, so over the full set the amounts cancel to zero.
  EXPECT_DOUBLE_EQ(unfiltered["totals"]["amount"].GetDouble(), 0);
}

TEST_F(QueryRoutes, PricesByCommodityDateAndValue) {
  auto all = server->GetJSON("/api/price");
  auto page = server->GetJSON("/api/query/prices");
  EXPECT_EQ(page["count"].GetUint64(), all["prices"]["NIFTY"].Size());
  // The query decodes to nifty date:2020 amt:>=250. The journal prices the fund at 200 and 250 in
  // 2020; the bound itself is included, and 200 falls out.
  auto dated = server->GetJSON("/api/query/prices?q=nifty%20date:2020%20amt:%3E%3D250");
  ASSERT_EQ(dated["count"].GetUint64(), 1u);
  EXPECT_EQ(std::string(dated["prices"][0]["commodity"].GetString()), "NIFTY");
  EXPECT_DOUBLE_EQ(dated["prices"][0]["value"].GetDouble(), 250);
  // An account term means nothing for a price, and it is refused rather than ignored.
  auto refused = server->Get("/api/query/prices?q=acct:x");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
}

TEST_F(QueryRoutes, WindowsOfThePriceListing) {
  struct Case {
    size_t offset, limit;
    // The offset the answer reports is held to the count: 10 asked of three prices comes back as
    // 3, while the limit comes back as asked.
    uint64_t echoed;
    std::vector<double> values;  // newest first
  };
  const Case cases[] = {
      {0, 100, 0, {250, 200, 150}},
      {1, 1, 1, {200}},
      {2, 5, 2, {150}},
      {0, 0, 0, {}},
      {3, 1, 3, {}},
      {10, 1, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " limit " << c.limit);
    auto page = server->GetJSON("/api/query/prices?offset=" + std::to_string(c.offset) +
                                "&limit=" + std::to_string(c.limit));
    EXPECT_EQ(page["count"].GetUint64(), 3u);
    EXPECT_EQ(page["offset"].GetUint64(), c.echoed);
    EXPECT_EQ(page["limit"].GetUint64(), c.limit);
    std::vector<double> values;
    for (auto& p : page["prices"].GetArray()) values.push_back(p["value"].GetDouble());
    EXPECT_EQ(values, c.values);
  }
}

TEST_F(QueryRoutes, ParametersThatCannotBeReadAre400) {
  struct Case {
    // term is the one part of the query that could not be read, in decoded form, so food
    // date:2019-13 names only date:2019-13. Left empty, it marks a case where just the status and
    // the presence of an error are checked.
    std::string path, term;
  };
  // Several cases sit one step beyond a bound: 1001 characters, a limit of 1001, an offset of
  // 1000000001. 2019-02-30 has the right form but is no day, and a from later than to is refused
  // rather than answered with an empty set.
  const Case cases[] = {
      {"/api/query/postings?q=payee:%22big", "payee:\"big"},
      {"/api/query/postings?q=food%20date:2019-13", "date:2019-13"},
      {"/api/query/transactions?q=acct:(", "acct:("},
      {"/api/account?name=Assets&q=amt:%3Ex", "amt:>x"},
      {"/api/query/postings/csv?q=note:(x", "note:(x"},
      {"/api/query/postings?q=" + std::string(1001, 'a'), ""},
      {"/api/query/postings?limit=1001", ""},
      {"/api/query/postings?limit=-1", ""},
      {"/api/query/postings?offset=abc", ""},
      {"/api/query/postings?offset=1000000001", ""},
      {"/api/query/postings?from=2019-02-30", ""},
      {"/api/query/postings?to=yesterday", ""},
      {"/api/query/postings?from=2020-01-02&to=2020-01-01", ""},
      {"/api/account", ""},
      {"/api/account?name=" + std::string(1001, 'a'), ""},
  };
  for (const auto& c : cases) {
    auto res = server->Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 400) << c.path;
    rapidjson::Document doc;
    doc.Parse(res->body.c_str());
    ASSERT_TRUE(doc.IsObject() && doc.HasMember("error")) << c.path << ": " << res->body;
    if (!c.term.empty()) {
      ASSERT_TRUE(doc.HasMember("term")) << res->body;
      EXPECT_EQ(std::string(doc["term"].GetString()), c.term);
      EXPECT_NE(std::string(doc["error"].GetString()).find(c.term), std::string::npos);
    }
  }
}

TEST_F(QueryRoutes, TheCSVHoldsTheWholeFilteredSet) {
  auto res = server->Get("/api/query/postings/csv?q=checking&from=2023-01-01");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(res->get_header_value("Content-Disposition").find("postings.csv"), std::string::npos);
  // The text starts with the UTF-8 byte order mark and its lines end in CRLF. The payee holds a
  // comma and quotes, so it is quoted and its own quotes are doubled. Dates are cut to the day.
  EXPECT_EQ(res->body,
            "\xEF\xBB\xBF"
            "Date,Payee,Account,Quantity,Commodity,Amount,Market Value\r\n"
            "2023-04-01,\"Landlord, \"\"Flat 4\"\"\",Assets:Checking,-20000,INR,-20000,-20000\r\n");
  // Kept like the listings: a client holding it gets a 304, and a sync of a
  // changed journal answers the new set.
  const std::string path = "/api/query/postings/csv?q=checking&from=2023-01-01";
  auto held = server->client().Get(path, {{"If-None-Match", res->get_header_value("ETag")}});
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 304);
  // The journal is rewritten in place and synced directly on the store, while the request path
  // stays the same. An answer kept from before the sync would lack the Corner Shop row.
  dir.write("main.ledger", std::string(kJournal) +
                               "\n2023/05/01 Corner Shop\n    Expenses:Food    10 INR\n"
                               "    Assets:Checking\n");
  sync::SyncJournal(*store);
  auto synced = server->Get(path);
  ASSERT_TRUE(synced);
  EXPECT_NE(synced->body.find("2023-05-01,Corner Shop,Assets:Checking,-10,INR,-10,-10\r\n"),
            std::string::npos)
      << synced->body;
  EXPECT_EQ(synced->get_header_value("Content-Disposition"),
            "attachment; filename=\"postings.csv\"");
  auto transactions = server->Get("/api/query/transactions/csv?q=payee:bazaar");
  ASSERT_TRUE(transactions);
  EXPECT_EQ(transactions->body,
            "\xEF\xBB\xBF"
            "Date,Payee,Account,Quantity,Commodity,Amount\r\n"
            "2019-03-05,Big Bazaar,Expenses:Food,1200,INR,1200\r\n"
            "2019-03-05,Big Bazaar,Assets:Checking,-1200,INR,-1200\r\n");
  auto prices = server->Get("/api/query/prices/csv?q=date:2019");
  ASSERT_TRUE(prices);
  EXPECT_NE(prices->body.find("\r\nNIFTY,2019-05-01,"), std::string::npos) << prices->body;
  EXPECT_NE(prices->body.find(",150\r\n"), std::string::npos) << prices->body;
}

// What ledger's own register says the running total of an account is after
// each of its postings, oldest first.
std::vector<double> ledgerRunningTotals(const std::string& journal, const std::string& account) {
  // The anchors ^ and $ keep sub-accounts and longer names out. The quantities are printed bare,
  // one to a line, so that stod can read them; the line end reaches ledger as a backslash and an
  // n, which its format expands. Journal path and account stand in single quotes and so must not
  // contain one.
  std::string command = "ledger -f '" + journal + "' --args-only register '^" + account +
                        "$' --format '%(quantity(scrub(display_total)))\\n'";
  std::vector<double> out;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot run gives an empty list, not an error, so callers compare the size with
  // the rows they expect before they use the values.
  if (!pipe) return out;
  char line[256];
  while (fgets(line, sizeof line, pipe)) out.push_back(std::stod(line));
  pclose(pipe);
  return out;
}

TEST_F(QueryRoutes, TheRegisterRunsAsTheJournalProgramCountsIt) {
  auto totals = ledgerRunningTotals(journal, "Assets:Checking");
  ASSERT_EQ(totals.size(), 8u);
  auto page = server->GetJSON("/api/account?name=Assets:Checking&limit=1000");
  EXPECT_EQ(std::string(page["kind"].GetString()), "plain");
  const auto& reg = page["register"];
  ASSERT_EQ(reg["count"].GetUint64(), totals.size());
  const auto& rows = reg["rows"];
  // The totals run oldest first, the rows newest first, so totals[k] belongs to row 7 - k:
  // totals[0], which is -1200, is compared with the last row.
  for (size_t k = 0; k < totals.size(); ++k)  // newest first
    EXPECT_DOUBLE_EQ(rows[rapidjson::SizeType(totals.size() - 1 - k)]["balance"].GetDouble(),
                     totals[k]);
  EXPECT_EQ(text(rows[0]["other_accounts"]), "[\"Expenses:Rent\"]");
  EXPECT_EQ(text(rows[1]["other_accounts"]),
            "[\"Expenses:Interest:Homeloan\",\"Liabilities:Homeloan\"]");
  // Filtered and windowed: the running balance of what the query keeps.
  auto filtered = server->GetJSON("/api/account?name=Assets:Checking&q=date:2019&limit=2&offset=1");
  EXPECT_EQ(filtered["register"]["count"].GetUint64(), 3u);
  ASSERT_EQ(filtered["register"]["rows"].Size(), 2u);
  // The 2019 postings are -1200, 50000 and -1500, which run to -1200, 48800 and 47300. Newest
  // first, offset 1 skips 47300 and shows the other two. The totals still cover all three postings
  // and come to 47300.
  EXPECT_DOUBLE_EQ(filtered["register"]["rows"][0]["balance"].GetDouble(), 48800);
  EXPECT_DOUBLE_EQ(filtered["register"]["rows"][1]["balance"].GetDouble(), -1200);
  EXPECT_DOUBLE_EQ(filtered["register"]["totals"]["amount"].GetDouble(), 48800 - 1500);
  // The balance day by day over the range.
  auto ranged = server->GetJSON("/api/account?name=Assets:Checking&from=2019-03-01&to=2019-03-10");
  const auto& days = ranged["balance_timeline"];
  ASSERT_EQ(days.Size(), 6u);  // from the first posting on
  EXPECT_EQ(date(days[0]), "2019-03-05T00:00:00Z");
  EXPECT_DOUBLE_EQ(days[5]["balance"].GetDouble(), -1200);
  EXPECT_DOUBLE_EQ(days[5]["market_value"].GetDouble(), -1200);
}

TEST_F(QueryRoutes, SubAccountsAndAnInvestmentAsTheGainReportSeesIt) {
  auto page = server->GetJSON("/api/account?name=Assets");
  // Maps an account to its depth and balance. Depth counts from the account asked for, which is 0,
  // and Assets:Equity appears although no posting names it directly.
  std::map<std::string, std::pair<uint64_t, double>> subs;
  for (auto& s : page["sub_accounts"].GetArray())
    subs[s["account"].GetString()] = {s["depth"].GetUint64(), s["balance"].GetDouble()};
  EXPECT_EQ(subs.size(), 4u);
  EXPECT_EQ(subs["Assets"].first, 0u);
  EXPECT_EQ(subs["Assets:Equity:NIFTY"].first, 2u);
  EXPECT_DOUBLE_EQ(subs["Assets:Equity:NIFTY"].second, 1500);
  EXPECT_DOUBLE_EQ(subs["Assets"].second,
                   subs["Assets:Checking"].second + subs["Assets:Equity"].second);

  auto gain = server->GetJSON("/api/gain");
  const rapidjson::Value* nifty = nullptr;
  for (auto& g : gain["gain_timeline_breakdown"].GetArray())
    if (std::string(g["account"].GetString()) == "Assets:Equity:NIFTY") nifty = &g;
  ASSERT_TRUE(nifty);
  auto fund = server->GetJSON("/api/account?name=Assets:Equity:NIFTY");
  EXPECT_EQ(std::string(fund["kind"].GetString()), "investment");
  ASSERT_TRUE(fund["investment"].IsObject());
  // EXPECT_EQ on doubles asks for the very same figure as in the gain report, not one close to it,
  // so the two pages may not differ even in rounding.
  EXPECT_EQ(fund["investment"]["xirr"].GetDouble(), (*nifty)["xirr"].GetDouble());
  EXPECT_EQ(text(fund["investment"]["rate_status"]), text((*nifty)["rate_status"]));
  const auto& last = (*nifty)["overview_timeline"][(*nifty)["overview_timeline"].Size() - 1];
  EXPECT_EQ(fund["investment"]["gain_amount"].GetDouble(), last["gain_amount"].GetDouble());
  EXPECT_EQ(fund["investment"]["investment_amount"].GetDouble(),
            last["investment_amount"].GetDouble());
  EXPECT_DOUBLE_EQ(fund["investment"]["market_value"].GetDouble(), 11 * 250);
  EXPECT_TRUE(fund["loan"].IsNull());
  // The register counts the units as ledger's register of the account does.
  auto units = ledgerRunningTotals(journal, "Assets:Equity:NIFTY");
  const auto& rows = fund["register"]["rows"];
  ASSERT_EQ(rows.Size(), units.size());
  for (size_t k = 0; k < units.size(); ++k)
    EXPECT_DOUBLE_EQ(
        rows[rapidjson::SizeType(units.size() - 1 - k)]["quantity_balance"].GetDouble(), units[k]);
  // Market value and cost part once the price moves.
  const auto& days = fund["balance_timeline"];
  const auto& today = days[days.Size() - 1];
  // The balance stays at 1500, what was paid less what the sale fetched, while 11 units at the
  // last price of 250 are worth 2750.
  EXPECT_DOUBLE_EQ(today["balance"].GetDouble(), 1500);
  EXPECT_DOUBLE_EQ(today["market_value"].GetDouble(), 11 * 250);
}

TEST_F(QueryRoutes, SubAccountsAtTheEndOfTheRange) {
  struct Sub {
    uint64_t depth;
    double balance, market;
  };
  struct Case {
    std::string name, to;
    std::map<std::string, Sub> subs;
  };
  // At the end of 2019 checking stands at 47300 and the fund at 1500, which makes 48800 for
  // Assets. On 2020-03-31 the fund holds 10 units at 150 and 5 at 200, a cost of 2500, and its 15
  // units at the newer price of 200 are worth 3000. The end of February 2021 leaves out the loan
  // payment of 1 March.
  const Case cases[] = {
      {"Assets",
       "2019-12-31",
       {{"Assets", {0, 48800, 48800}},
        {"Assets:Checking", {1, 47300, 47300}},
        {"Assets:Equity", {1, 1500, 1500}},
        {"Assets:Equity:NIFTY", {2, 1500, 1500}}}},
      // An account without postings up to the end shows at nothing.
      {"Assets",
       "2019-04-30",
       {{"Assets", {0, 48800, 48800}},
        {"Assets:Checking", {1, 48800, 48800}},
        {"Assets:Equity", {1, 0, 0}},
        {"Assets:Equity:NIFTY", {2, 0, 0}}}},
      {"Assets:Equity",
       "2020-03-31",
       {{"Assets:Equity", {0, 2500, 3000}}, {"Assets:Equity:NIFTY", {1, 2500, 3000}}}},
      {"Liabilities",
       "2021-02-28",
       {{"Liabilities", {0, -100000, -100000}}, {"Liabilities:Homeloan", {1, -100000, -100000}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " to " + c.to);
    auto page = server->GetJSON("/api/account?name=" + c.name + "&to=" + c.to);
    std::vector<std::string> order;
    std::map<std::string, Sub> subs;
    for (auto& s : page["sub_accounts"].GetArray()) {
      order.push_back(s["account"].GetString());
      subs[order.back()] = {s["depth"].GetUint64(), s["balance"].GetDouble(),
                            s["market_value"].GetDouble()};
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    ASSERT_EQ(subs.size(), c.subs.size());
    for (const auto& [account, want] : c.subs) {
      SCOPED_TRACE(account);
      EXPECT_EQ(subs[account].depth, want.depth);
      EXPECT_DOUBLE_EQ(subs[account].balance, want.balance);
      EXPECT_DOUBLE_EQ(subs[account].market, want.market);
    }
  }
}

TEST_F(QueryRoutes, ALoanAsTheLiabilitiesPageShowsIt) {
  auto balance = server->GetJSON("/api/liabilities/balance");
  const auto& want = balance["liability_breakdowns"]["Liabilities:Homeloan"];
  auto page = server->GetJSON("/api/account?name=Liabilities:Homeloan");
  EXPECT_EQ(std::string(page["kind"].GetString()), "loan");
  ASSERT_TRUE(page["loan"].IsObject());
  EXPECT_EQ(page["loan"]["apr"].GetDouble(), want["apr"].GetDouble());
  EXPECT_EQ(text(page["loan"]["rate_status"]), text(want["rate_status"]));
  EXPECT_EQ(page["loan"]["balance_amount"].GetDouble(), want["balance_amount"].GetDouble());
  // 800 is the one posting on Expenses:Interest:Homeloan, the account that shares the last part of
  // the loan's name.
  EXPECT_EQ(page["loan"]["interest_amount"].GetDouble(), 800);
  EXPECT_TRUE(page["investment"].IsNull());
}

TEST_F(QueryRoutes, AnUnknownAccountSaysSo) {
  // Names are matched whole and by case: a lower-case spelling and the beginning of a real name
  // are as unknown as a name that was never used. The 404 still carries a JSON object, with exists
  // set to false and the name in its error.
  for (std::string name : {"Assets:Nowhere", "assets:checking", "Assets:Check"}) {
    auto res = server->Get("/api/account?name=" + name);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << name;
    rapidjson::Document doc;
    doc.Parse(res->body.c_str());
    ASSERT_TRUE(doc.IsObject()) << res->body;
    EXPECT_FALSE(doc["exists"].GetBool());
    EXPECT_NE(std::string(doc["error"].GetString()).find(name), std::string::npos);
  }
}

}  // namespace
}  // namespace movra
