#include "db/db.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

#include "log/log.h"
#include "utils/error.h"

namespace movra::db {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlow = std::chrono::milliseconds(200);

void bindAll(SQLite::Statement& stmt, const Params& params) {
  int i = 1;
  for (const auto& v : params) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            stmt.bind(i);
          else if constexpr (std::is_same_v<T, int64_t>)
            stmt.bind(i, static_cast<int64_t>(x));
          else if constexpr (std::is_same_v<T, double>)
            stmt.bind(i, x);
          else if constexpr (std::is_same_v<T, std::string>)
            stmt.bind(i, x);
          else
            stmt.bind(i, timetext::FormatStored(x));
        },
        v);
    ++i;
  }
}

std::string now() {
  auto t = Time::Now();
  auto s = timetext::FormatStored(t);
  return s.substr(0, 19);
}

void traceFailure(std::string_view sql, std::string_view error, Clock::time_point start) {
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::string line = fmt::format("{} {}\n[{:.3f}ms] {}\n", now(), error, ms, sql);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void traceSlow(std::string_view sql, Clock::time_point start, size_t rows) {
  auto elapsed = Clock::now() - start;
  if (elapsed < kSlow) return;
  double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  std::string line =
      fmt::format("{} SLOW SQL >= 200ms\n[{:.3f}ms] [rows:{}] {}\n", now(), ms, rows, sql);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// SQLite's text, with what to do where the cause is a common one.
movra::Error failure(const SQLite::Exception& e) {
  std::string message = e.what();
  int code = e.getErrorCode() & 0xff;
  if (message.rfind("no such table: ", 0) == 0)
    message +=
        " (the database has not been filled yet: `movra update` loads the journal and "
        "fetches the market data)";
  else if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
    message += " (another process is writing the database: try again once it has finished)";
  else if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM)
    message += " (movra needs to read and write the database file and its folder)";
  else if (code == SQLITE_FULL)
    message += " (the disk is full: free some space)";
  else if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
    message +=
        " (the database file is damaged: move it aside and run `movra update`, which "
        "rebuilds the journal and market data in a new one)";
  return movra::Error(ErrorCode::IO, message);
}

}  // namespace

int64_t Row::Int(int c) const { return stmt_.getColumn(c).getInt64(); }
double Row::Double(int c) const { return stmt_.getColumn(c).getDouble(); }
std::string Row::Text(int c) const { return stmt_.getColumn(c).getString(); }
std::string_view Row::TextView(int c) const {
  auto column = stmt_.getColumn(c);
  const char* text = column.getText();
  return {text, size_t(column.getBytes())};
}
bool Row::IsNull(int c) const { return stmt_.getColumn(c).isNull(); }
movra::Time Row::Timestamp(int c) const {
  SQLite::Column column = stmt_.getColumn(c);
  auto t = timetext::ParseStored(std::string_view(column.getText(), size_t(column.getBytes())));
  return t ? t->UTC() : movra::Time();
}

int Conn::Exec(std::string_view sql, const Params& params) {
  auto start = Clock::now();
  try {
    SQLite::Statement stmt(raw_, std::string(sql));
    bindAll(stmt, params);
    int changed = stmt.exec();
    traceSlow(sql, start, size_t(changed));
    return changed;
  } catch (const SQLite::Exception& e) {
    traceFailure(sql, e.what(), start);
    throw failure(e);
  }
}

size_t Conn::Query(std::string_view sql, const Params& params,
                   const std::function<void(const Row&)>& fn) {
  auto start = Clock::now();
  size_t rows = 0;
  try {
    SQLite::Statement stmt(raw_, std::string(sql));
    bindAll(stmt, params);
    Row row(stmt);
    // The connection's mutex is recursive: holding it over the loop turns the
    // lock inside every step and column read into a count.
    sqlite3_mutex* mutex = sqlite3_db_mutex(raw_.getHandle());
    sqlite3_mutex_enter(mutex);
    struct Leave {
      sqlite3_mutex* mutex;
      ~Leave() { sqlite3_mutex_leave(mutex); }
    } leave{mutex};
    while (stmt.executeStep()) {
      fn(row);
      ++rows;
    }
  } catch (const SQLite::Exception& e) {
    traceFailure(sql, e.what(), start);
    throw failure(e);
  }
  traceSlow(sql, start, rows);
  return rows;
}

int64_t Conn::LastInsertId() const { return raw_.getLastInsertRowid(); }

Conn::Statement::Statement(std::unique_ptr<SQLite::Statement> stmt, std::string sql)
    : stmt_(std::move(stmt)), sql_(std::move(sql)) {}
Conn::Statement::Statement(Statement&&) noexcept = default;
Conn::Statement::~Statement() = default;

Conn::Statement& Conn::Statement::Bind(int index, const std::string& text) {
  try {
    stmt_->bind(index, text);
  } catch (const SQLite::Exception& e) {
    throw failure(e);
  }
  return *this;
}
Conn::Statement& Conn::Statement::Bind(int index, double value) {
  try {
    stmt_->bind(index, value);
  } catch (const SQLite::Exception& e) {
    throw failure(e);
  }
  return *this;
}
Conn::Statement& Conn::Statement::Bind(int index, int64_t value) {
  try {
    stmt_->bind(index, value);
  } catch (const SQLite::Exception& e) {
    throw failure(e);
  }
  return *this;
}

// Run once per row of a refill: no clock is read unless the row fails.
void Conn::Statement::Run() {
  try {
    stmt_->exec();
    stmt_->reset();
  } catch (const SQLite::Exception& e) {
    traceFailure(sql_, e.what(), Clock::now());
    throw failure(e);
  }
}

Conn::Statement Conn::Prepare(std::string_view sql) {
  try {
    return Statement(std::make_unique<SQLite::Statement>(raw_, std::string(sql)), std::string(sql));
  } catch (const SQLite::Exception& e) {
    traceFailure(sql, e.what(), Clock::now());
    throw failure(e);
  }
}

void Conn::RollbackQuietly() {
  // SQLite ends the transaction itself after some failures (a full disk).
  if (sqlite3_get_autocommit(raw_.getHandle()) != 0) return;
  try {
    raw_.exec("ROLLBACK");
  } catch (const SQLite::Exception& e) {
    log::Error(std::string("rollback: ") + e.what());
  }
}

Database::~Database() = default;

std::shared_ptr<Database> Database::Open(const std::string& path, size_t poolSize) {
  std::shared_ptr<Database> db(new Database());
  db->path_ = path;
  bool shared = !path.empty() && path != ":memory:";
  size_t n = shared ? std::max<size_t>(1, poolSize) : 1;
  try {
    for (size_t i = 0; i < n; ++i) {
      auto conn = std::make_unique<SQLite::Database>(
          path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
      // A connection serves one lease at a time, so SQLite's own per-call
      // mutex is not needed. Wait for a busy lock instead of failing at once.
      conn->setBusyTimeout(10000);
      if (shared && i == 0) conn->exec("PRAGMA journal_mode=WAL");
      // With the write-ahead log a commit need not wait for the disk: a crash
      // may lose the last commits but never corrupts the file or splits one.
      // The log is also left for the next open rather than copied into the
      // file by the last close, which would make a process wait for the disk
      // on its way out; the refill of postings copies the log as it goes.
      if (shared && conn->execAndGet("PRAGMA journal_mode").getString() == "wal") {
        conn->exec("PRAGMA synchronous=NORMAL");
        sqlite3_db_config(conn->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      }
      // Reports read whole tables on every request: keep them in memory
      // rather than paging them through read calls.
      conn->exec("PRAGMA cache_size=-65536");
      if (shared) conn->exec("PRAGMA mmap_size=268435456");
      // Overwriting every freed page (Debian builds SQLite to do so) makes the
      // drop of a replaced table write the whole table once more; content is
      // still cleared wherever a page is written anyway.
      conn->exec("PRAGMA secure_delete=FAST");
      db->free_.push_back(conn.get());
      db->all_.push_back(std::move(conn));
    }
  } catch (const SQLite::Exception& e) {
    throw failure(e);
  }
  return db;
}

Database::Lease::Lease(Database& d) : db(d) {
  std::unique_lock lock(db.mutex_);
  db.available_.wait(lock, [&] { return !db.free_.empty(); });
  raw = db.free_.back();
  db.free_.pop_back();
}

Database::Lease::~Lease() {
  {
    std::lock_guard lock(db.mutex_);
    db.free_.push_back(raw);
  }
  db.available_.notify_one();
}

void Database::Transaction(const std::function<void(Conn&)>& fn) {
  With([&](Conn& conn) {
    conn.Exec("BEGIN IMMEDIATE");
    try {
      fn(conn);
      conn.Exec("COMMIT");
    } catch (...) {
      // Also after a failed commit: the connection goes back to the pool and
      // must not carry an open transaction to its next user.
      conn.RollbackQuietly();
      throw;
    }
  });
}

void Database::Read(const std::function<void(Conn&)>& fn) {
  With([&](Conn& conn) {
    conn.Exec("BEGIN");
    try {
      fn(conn);
    } catch (...) {
      conn.RollbackQuietly();
      throw;
    }
    conn.Exec("COMMIT");
  });
}

void Database::ReleaseMemory() {
  std::lock_guard lock(mutex_);
  for (SQLite::Database* conn : free_) sqlite3_db_release_memory(conn->getHandle());
}

void Database::Migrate(const Table& table) {
  With([&](Conn& conn) { conn.Migrate(table); });
}

void Conn::Migrate(const Table& table) {
  Conn& conn = *this;
  std::vector<std::string> existing;
  conn.Query(fmt::format("PRAGMA table_info(`{}`)", table.name), {},
             [&](const Row& r) { existing.push_back(r.Text(1)); });
  if (existing.empty()) {
    std::string sql = fmt::format("CREATE TABLE `{}` (", table.name);
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const auto& c = table.columns[i];
      if (i) sql += ",";
      sql += fmt::format("`{}` {}", c.name, c.type);
      if (c.primaryKey) sql += " PRIMARY KEY";
    }
    sql += ")";
    conn.Exec(sql);
  } else {
    for (const auto& c : table.columns) {
      if (std::find(existing.begin(), existing.end(), c.name) != existing.end()) continue;
      conn.Exec(fmt::format("ALTER TABLE `{}` ADD `{}` {}", table.name, c.name, c.type));
    }
  }
  for (const auto& u : table.uniqueColumns)
    conn.Exec(fmt::format("CREATE UNIQUE INDEX IF NOT EXISTS `idx_{}_{}` ON `{}`(`{}`)", table.name,
                          u, table.name, u));
}

}  // namespace movra::db
