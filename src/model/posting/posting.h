// Posting: one line of a journal transaction, the record every report is
// computed from, and its table `postings` (a cache of the journal, replaced
// whole on every sync).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/value.h"
#include "json/json.h"
#include "model/posting/name.h"
#include "utils/time.h"

namespace movra::db {
class Conn;
}

namespace movra::model::posting {

struct Posting {
  uint64_t ID = 0;
  std::string TransactionID;
  Time Date;
  Name Payee;
  Name Account;
  Name Commodity;
  double Quantity = 0;
  double Amount = 0;
  double MarketAmount = 0;  // never stored; filled by the valuation on demand
  // The transaction's comment lines, then the posting's own, each without
  // its outer blanks, joined by line breaks; empty lines left out. Stored,
  // but not part of the posting's JSON form.
  Name Note;

  // Unit price in the default currency: Amount / Quantity.
  double Price() const { return Amount / Quantity; }
  void AddAmount(double a) { Amount += a; }
  // Changes the quantity and keeps the unit price.
  void AddQuantity(double q);
  Posting WithQuantity(double q) const;
  // The account without its first `level` segments.
  std::string RestName(size_t level) const;
};

// The posting form shared by every endpoint that returns postings.
bool WriteJSON(json::Writer& w, const Posting& p);
bool WriteJSON(json::Writer& w, const std::vector<Posting>& postings);

// Schema of `postings`; the column list in table order.
const db::Table& Table();
inline constexpr const char* kColumns =
    "id, transaction_id, date, payee, account, commodity, quantity, amount, note";
// Reads a row selected with kColumns.
Posting FromRow(const db::Row& row);
// The same for one of many rows: postings read through the same `names`
// share their payees, accounts, commodities and notes.
Posting FromRow(const db::Row& row, Names& names);

// Creates or extends `postings`. Rows stored before notes were kept have
// none: the note of the sync that stored them goes with the extension, so
// that the next start reads the journal again.
void Migrate(db::Database& db);

// A refill of `postings`, written as the postings come into a table beside
// it on the given connection, committed a batch at a time; Replace
// then puts that table in the place of `postings` in one transaction, so
// that `postings` is always all old or all new. IDs become 1..N in the
// order of Add. Destroyed before Commit, the refill leaves nothing behind.
class Refill {
 public:
  explicit Refill(db::Conn& conn);
  ~Refill();
  Refill(const Refill&) = delete;
  Refill& operator=(const Refill&) = delete;

  // Returns the new row's ID.
  uint64_t Add(const Posting& p);
  void Commit();

  // What a sync notes with the postings it puts in place: the moment their
  // journal was read, and what it read then (a text that a later start
  // compares with what the journal reads by then; empty when unknown).
  struct Read {
    std::filesystem::file_time_type At;
    std::string Sources;
  };

  // Puts the last committed refill in the place of `postings`, noting
  // `read` with it; without, the note of the postings it replaces goes.
  static void Replace(db::Database& db, const std::optional<Read>& read = std::nullopt);

 private:
  struct Insert;
  db::Conn& conn_;
  std::unique_ptr<Insert> insert_;
  bool open_ = false;
};

// What the sync that put the postings in place noted as read; none when no
// sync noted it (a new database, or one an older movra filled).
std::optional<std::string> JournalSources(db::Database& db);

// Replaces the whole table at once; IDs become 1..N in list order and are
// written back into the records.
void UpsertAll(db::Database& db, std::vector<Posting>& postings);

}  // namespace movra::model::posting

namespace movra {
using model::posting::Posting;
}
