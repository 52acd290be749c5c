// The SQLite layer: a small pool of connections over one database file,
// statements with bound parameters, transactions and table migration.
// Failed statements and statements slower than 200 ms are written to
// standard output; a failure is a movra::Error (IO) carrying SQLite's
// text. SQLite itself (SQLiteCpp) is known only to db.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"
#include "utils/time.h"

namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace movra::db {

// One row of a result, read by column index.
class Row {
 public:
  explicit Row(SQLite::Statement& stmt) : stmt_(stmt) {}
  int64_t Int(int column) const;
  double Double(int column) const;
  std::string Text(int column) const;
  // The text without a copy; valid until the next row is read.
  std::string_view TextView(int column) const;
  movra::Time Timestamp(int column) const;  // stored text; unreadable gives the zero time
  bool IsNull(int column) const;

 private:
  SQLite::Statement& stmt_;
};

struct Column {
  std::string name;
  std::string type;  // integer, text, real, datetime
  bool primaryKey = false;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> uniqueColumns;  // each gets a unique index
};

// Exclusive use of one connection for the duration of a call.
class Conn {
 public:
  explicit Conn(SQLite::Database& raw) : raw_(raw) {}
  // Runs a statement that returns no rows; returns the number of changed rows.
  int Exec(std::string_view sql, const Params& params = {});
  // Runs a selection and calls fn for every row; returns the row count.
  size_t Query(std::string_view sql, const Params& params,
               const std::function<void(const Row&)>& fn);
  int64_t LastInsertId() const;

  // A statement prepared once and run for many rows (a table refill): bind
  // the row's values by position from 1, then Run.
  class Statement {
   public:
    Statement(Statement&&) noexcept;
    ~Statement();
    Statement& Bind(int index, const std::string& text);
    Statement& Bind(int index, double value);
    Statement& Bind(int index, int64_t value);
    // Runs it once and resets it for the next row.
    void Run();
    // Binds the values by position from 1, then runs it once.
    template <class... Values>
    void Run(const Values&... values) {
      int index = 0;
      (Bind(++index, values), ...);
      Run();
    }

   private:
    friend class Conn;
    Statement(std::unique_ptr<SQLite::Statement> stmt, std::string sql);
    std::unique_ptr<SQLite::Statement> stmt_;
    std::string sql_;
  };
  Statement Prepare(std::string_view sql);

  // Ends the connection's open transaction, if any, without failing.
  void RollbackQuietly();

  // Database::Migrate on this connection.
  void Migrate(const Table& table);

 private:
  SQLite::Database& raw_;
};

class Database {
 public:
  // Opens (creating when needed) the file at path. An empty path opens one
  // private temporary database; it is served by a single connection so that
  // the whole process sees the same data.
  static std::shared_ptr<Database> Open(const std::string& path, size_t poolSize = 8);

  // Runs fn with a connection taken from the pool.
  template <class F>
  auto With(F&& fn) {
    Lease lease(*this);
    Conn conn(*lease.raw);
    return fn(conn);
  }

  // Runs fn inside one transaction: committed when fn returns, rolled back
  // when it throws (and the exception passed on).
  void Transaction(const std::function<void(Conn&)>& fn);
  // Runs fn inside one read transaction: its selections see one state of
  // the file, and no write lock is taken.
  void Read(const std::function<void(Conn&)>& fn);

  ~Database();

  // Creates a missing table, adds missing columns, keeps existing rows.
  void Migrate(const Table& table);

  const std::string& path() const { return path_; }

  // Gives back the page caches of the connections no one holds: after a
  // bulk write or read they hold the pages of whole tables.
  void ReleaseMemory();

 private:
  struct Lease {
    explicit Lease(Database& db);
    ~Lease();
    Database& db;
    SQLite::Database* raw;
  };
  Database() = default;

  std::string path_;
  std::vector<std::unique_ptr<SQLite::Database>> all_;
  std::vector<SQLite::Database*> free_;
  std::mutex mutex_;
  std::condition_variable available_;
};

}  // namespace movra::db
