/*
 * Checks that the ledger and transaction listings made from a snapshot equal, byte for byte, the
 * ones built from a descending posting query. The expected functions read the database and write
 * the JSON step by step, while the text helper writes a listing both whole and in pieces and
 * requires the same result. The snapshot's lists of accounts, payees and commodities are compared
 * with the distinct values of their columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>

#include "db/db.h"
#include "query/query.h"
#include "reports/listing.h"
#include "reports/listing_journal.h"
#include "service/postings.h"
#include "service/price.h"
#include "support/ledger_db.h"

namespace movra::reports {
namespace {

using testing::LedgerDB;

// The text written whole, which the text handed over in pieces equals; a
// taker that refuses a piece stops the writer of a large text.
std::string text(const auto& listing) {
  std::string out, pieces, rest;
  EXPECT_TRUE(WriteJSON(out, listing));
  size_t count = 0;
  EXPECT_TRUE(WriteJSON(rest, listing, [&](std::string_view piece) {
    pieces += piece;
    ++count;
    return true;
  }));
  EXPECT_EQ(pieces + rest, out);
  // Only above 2^17 = 131072 bytes is more than one piece required; a shorter text may stay in
  // rest entirely, so a refusing taker might never be called.
  if (out.size() > (size_t(1) << 17)) {
    EXPECT_GT(count, 1u);
    rest.clear();
    EXPECT_FALSE(WriteJSON(rest, listing, [](std::string_view) { return false; }));
  }
  return out;
}

// The listings as the posting query with Desc() reads and groups them.
std::string expectedLedger(store::Store& store, const Time& now) {
  // Uses the store's current prices and the same time as the listing, or the market values would
  // differ.
  auto postings = service::PopulateMarketPrice(*store.Current()->prices,
                                               query::Query::Init(store.db()).Desc().All(), now);
  std::string out;
  EXPECT_TRUE(json::Serialize(out, [&](json::Writer& w) {
    return w.StartObject() && json::Key(w, "postings") && model::posting::WriteJSON(w, postings) &&
           w.EndObject();
  }));
  return out;
}

std::string expectedTransactions(store::Store& store) {
  struct Group {
    std::string id;
    Time date;
    std::string payee;
    std::vector<Posting> postings;
  };
  std::vector<Group> groups;
  // Holds positions in groups and not pointers, because push_back may move the elements.
  std::unordered_map<std::string, size_t> byID;
  for (auto& p : query::Query::Init(store.db()).Desc().All()) {
    auto [it, added] = byID.try_emplace(p.TransactionID, groups.size());
    // The first posting read gives the group its date and payee. They are copied here, before the
    // next line moves the posting away.
    if (added) groups.push_back({p.TransactionID, p.Date, p.Payee, {}});
    groups[it->second].postings.push_back(std::move(p));
  }
  // Sorts by ID first, then stably by date, so transactions of one day stay in descending order of
  // ID.
  std::sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.id > b.id; });
  std::stable_sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return b.date < a.date; });
  std::string out;
  EXPECT_TRUE(json::Serialize(out, [&](json::Writer& w) {
    if (!(w.StartObject() && json::Key(w, "transactions") && w.StartArray())) return false;
    for (const auto& g : groups)
      if (!(w.StartObject() && json::Key(w, "id") && json::String(w, g.id) &&
            json::Key(w, "date") && json::Time(w, g.date) && json::Key(w, "payee") &&
            json::String(w, g.payee) && json::Key(w, "postings") &&
            model::posting::WriteJSON(w, g.postings) && w.EndObject()))
        return false;
    return w.EndArray() && w.EndObject();
  }));
  return out;
}

std::vector<std::string> distinctColumn(db::Database& db, const std::string& column) {
  // A column name cannot be a bound parameter, so it becomes part of the statement. DISTINCT with
  // ORDER BY gives sorted values without duplicates, the form the snapshot's lists must have.
  std::vector<std::string> values;
  db.With([&](db::Conn& c) {
    c.Query("SELECT DISTINCT " + column + " FROM postings ORDER BY " + column, {},
            [&](const db::Row& r) { values.push_back(r.Text(0)); });
  });
  return values;
}

TEST(Listing, SnapshotListingsEqualTheQuerysOnes) {
  // Covers an empty journal, a single posting and the whole journal: size_t(0) - 1 wraps to the
  // largest value, so the resize below is skipped.
  for (size_t count : {size_t(0), size_t(1), size_t(0) - 1}) {
    LedgerDB ledger;
    auto postings = testing::ListingJournal();
    if (count < postings.size()) postings.resize(count);
    ledger.SetPostings(postings);
    // The price is dated before now, so it is already in force when the ledger is valued.
    ledger.SetPrices("1", {testing::MakePrice(Time::Date(2022, 2, 1), "NIFTY", 12.5)});
    Time now = Time::Date(2023, 1, 1);

    EXPECT_EQ(text(GetLedger(ledger.snapshot(), now)), expectedLedger(ledger.store(), now));
    EXPECT_EQ(text(GetTransactions(ledger.snapshot(), now)), expectedTransactions(ledger.store()));
    auto snapshot = ledger.snapshot().postings;
    EXPECT_EQ(snapshot->accounts, distinctColumn(ledger.db(), "account"));
    EXPECT_EQ(snapshot->payees, distinctColumn(ledger.db(), "payee"));
    EXPECT_EQ(snapshot->commodities, distinctColumn(ledger.db(), "commodity"));
  }
}

}  // namespace
}  // namespace movra::reports
