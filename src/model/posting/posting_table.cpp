#include "model/posting/posting.h"

#include "db/db.h"
#include "log/log.h"
#include "model/directory.h"
#include "utils/error.h"

namespace movra::model::posting {

const db::Table& Table() {
  static const db::Table table{"postings",
                               {{"id", "integer", true},
                                {"transaction_id", "text"},
                                {"date", "datetime"},
                                {"payee", "text"},
                                {"account", "text"},
                                {"commodity", "text"},
                                {"quantity", "real"},
                                {"amount", "real"},
                                {"note", "text"}},
                               {}};
  return table;
}

Posting FromRow(const db::Row& r) {
  Names names;
  return FromRow(r, names);
}

Posting FromRow(const db::Row& r, Names& names) {
  Posting p;
  p.ID = uint64_t(r.Int(0));
  p.TransactionID = r.Text(1);
  p.Date = r.Timestamp(2);
  p.Payee = names.Of(r.TextView(3));
  p.Account = names.Of(r.TextView(4));
  p.Commodity = names.Of(r.TextView(5));
  p.Quantity = r.Double(6);
  p.Amount = r.Double(7);
  if (!r.IsNull(8)) p.Note = names.Of(r.TextView(8));
  return p;
}

void Migrate(db::Database& db) {
  db.With([&](db::Conn& conn) {
    bool noNotes = false;
    if (directory::Exists(conn, "postings")) {
      noNotes = true;
      conn.Query("PRAGMA table_info(postings)", {}, [&](const db::Row& r) {
        if (r.Text(1) == "note") noNotes = false;
      });
    }
    conn.Migrate(Table());
    if (noNotes) conn.Exec("DROP TABLE IF EXISTS journal_read");
  });
}

namespace {

// Where a refill is written before it replaces `postings`.
const db::Table& refillTable() {
  static const db::Table table = [] {
    db::Table t = Table();
    t.name = "postings_refill";
    return t;
  }();
  return table;
}

}  // namespace

// Rows per commit of a refill: committed as they come, the rows reach the
// log while the journal is still being read rather than all at its end.
constexpr uint64_t kBatch = 8192;

// Where the table that a refill replaced waits to be dropped by the next
// refill, while the program is starting, rather than in the write that puts
// the refill in place. Its pages would stay in the file as free pages
// anyway, for the next refill to reuse.
constexpr const char* kReplaced = "postings_replaced";

struct Refill::Insert {
  explicit Insert(db::Conn::Statement s) : statement(std::move(s)) {}
  db::Conn::Statement statement;
  uint64_t count = 0;
  Time lastDate;
  std::string dateText;
};

// The log is copied into the database file once per refill, before its
// first row: what the last refill left in it, while the program is only
// starting. The refill's own rows stay in the log, which needs no wait for
// the disk, until the next refill, so that little is left to do once the
// program ends. The log thus holds about one refill.
Refill::Refill(db::Conn& conn) : conn_(conn) {
  conn_.Query("PRAGMA wal_autocheckpoint=0", {}, [](const db::Row&) {});
  conn_.Exec("BEGIN IMMEDIATE");
  open_ = true;
  try {
    conn_.Exec("DROP TABLE IF EXISTS postings_refill");
    conn_.Exec(std::string("DROP TABLE IF EXISTS ") + kReplaced);
    conn_.Exec("COMMIT");
    open_ = false;
    conn_.Query("PRAGMA wal_checkpoint(PASSIVE)", {}, [](const db::Row&) {});
    conn_.Exec("BEGIN IMMEDIATE");
    open_ = true;
    conn_.Migrate(refillTable());
    insert_ = std::make_unique<Insert>(
        conn_.Prepare("INSERT INTO postings_refill (id, transaction_id, date, payee, account, "
                      "commodity, quantity, amount, note) VALUES (?,?,?,?,?,?,?,?,?)"));
  } catch (...) {
    if (open_) conn_.RollbackQuietly();
    open_ = false;
    throw;
  }
}

Refill::~Refill() {
  insert_.reset();
  if (!open_) return;
  conn_.RollbackQuietly();
  try {
    conn_.Exec("DROP TABLE IF EXISTS postings_refill");
  } catch (const movra::Error& e) {
    // The next refill drops it.
    log::Warn(e.what());
  }
}

uint64_t Refill::Add(const Posting& p) {
  // Postings come in runs of one date; formatting each date once keeps the
  // refill of a large journal a small part of the sync.
  Insert& in = *insert_;
  if (in.dateText.empty() || !(p.Date == in.lastDate) ||
      p.Date.offsetMinutes() != in.lastDate.offsetMinutes()) {
    in.dateText = timetext::FormatStored(p.Date);
    in.lastDate = p.Date;
  }
  ++in.count;
  in.statement.Run(int64_t(in.count), p.TransactionID, in.dateText, p.Payee, p.Account, p.Commodity,
                   p.Quantity, p.Amount, p.Note);
  if (in.count % kBatch == 0) {
    conn_.Exec("COMMIT");
    conn_.Exec("BEGIN IMMEDIATE");
  }
  return in.count;
}

void Refill::Commit() {
  insert_.reset();
  conn_.Exec("COMMIT");
  open_ = false;
}

// One row: the file clock's count when the journal of the postings in
// place was read, and what it read.
constexpr const char* kJournalRead =
    "CREATE TABLE IF NOT EXISTS journal_read (id INTEGER PRIMARY KEY CHECK (id = 1), "
    "read_at INTEGER NOT NULL, sources TEXT)";

void Refill::Replace(db::Database& db, const std::optional<Read>& read) {
  db.Transaction([&](db::Conn& conn) {
    conn.Exec(std::string("DROP TABLE IF EXISTS ") + kReplaced);
    if (directory::Exists(conn, "postings"))
      conn.Exec(std::string("ALTER TABLE postings RENAME TO ") + kReplaced);
    conn.Exec("ALTER TABLE postings_refill RENAME TO postings");
    // A note from before `sources` was kept is as good as none.
    conn.Exec("DROP TABLE IF EXISTS journal_read");
    if (read) {
      conn.Exec(kJournalRead);
      db::Value sources = read->Sources.empty() ? db::Value(nullptr) : db::Value(read->Sources);
      conn.Exec("INSERT INTO journal_read (id, read_at, sources) VALUES (1, ?, ?)",
                {int64_t(read->At.time_since_epoch().count()), sources});
    }
  });
}

std::optional<std::string> JournalSources(db::Database& db) {
  std::optional<std::string> sources;
  db.With([&](db::Conn& conn) {
    if (!directory::Exists(conn, "journal_read")) return;
    conn.Query("SELECT sources FROM journal_read WHERE id = 1 AND sources IS NOT NULL", {},
               [&](const db::Row& r) { sources = r.Text(0); });
  });
  return sources;
}

void UpsertAll(db::Database& db, std::vector<Posting>& postings) {
  db.With([&](db::Conn& conn) {
    Refill refill(conn);
    for (auto& p : postings) p.ID = refill.Add(p);
    refill.Commit();
  });
  Refill::Replace(db);
}

}  // namespace movra::model::posting
