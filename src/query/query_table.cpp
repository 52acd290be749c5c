#include "query/query.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "db/db.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::query {
namespace {

// A condition that itself says AND or OR as a word must be parenthesised so
// that it binds as one unit among the others.
bool hasAndOr(const std::string& text) {
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && isWordChar(text[i - 1])) continue;
    for (std::string_view word : {"and", "or"}) {
      if (i + word.size() > text.size()) continue;
      bool same = true;
      for (size_t k = 0; k < word.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[i + k])) != word[k]) same = false;
      if (same && (i + word.size() == text.size() || !isWordChar(text[i + word.size()])))
        return true;
    }
  }
  return false;
}

}  // namespace

Query Query::Init(db::Database& db) { return Query(db); }

Query& Query::Desc() {
  order_ = "DESC";
  return *this;
}

Query& Query::Like(std::string pattern) {
  return Add(false, "account like ?", {std::move(pattern)});
}

Query& Query::NotLike(std::string pattern) {
  return Add(false, "account not like ?", {std::move(pattern)});
}

Query& Query::OrLike(std::string pattern) {
  return Add(true, "account like ?", {std::move(pattern)});
}

Query& Query::Credit() { return Add(false, "amount > 0", {}); }

Query& Query::Commodities(const std::vector<model::commodity::Commodity>& commodities) {
  db::Params names;
  for (const auto& c : commodities) names.emplace_back(c.Name);
  std::string text = "commodity in (";
  if (names.empty()) {
    text += "NULL";
  } else {
    for (size_t i = 0; i < names.size(); ++i) text += i ? ",?" : "?";
  }
  text += ")";
  return Add(false, std::move(text), std::move(names));
}

Query& Query::Add(bool orJoin, std::string text, db::Params params) {
  if (hasAndOr(text)) text = "(" + text + ")";
  clauses_.push_back({orJoin, std::move(text), std::move(params)});
  return *this;
}

std::string Query::ConditionText() const {
  std::string where;
  for (size_t i = 0; i < clauses_.size(); ++i) {
    if (i) where += clauses_[i].orJoin ? " OR " : " AND ";
    where += clauses_[i].text;
  }
  return where;
}

db::Params Query::Parameters() const {
  db::Params all;
  for (const auto& c : clauses_) all.insert(all.end(), c.params.begin(), c.params.end());
  return all;
}

std::string Query::SelectText(bool first) const {
  std::string sql = std::string("SELECT ") + model::posting::kColumns + " FROM postings";
  if (!clauses_.empty()) sql += " WHERE " + ConditionText();
  sql += " ORDER BY date " + order_ + ", amount desc, id";
  if (first) sql += " LIMIT 1";
  return sql;
}

std::vector<Posting> Query::All() const {
  return db_->With([&](db::Conn& conn) { return All(conn); });
}

namespace {

// Settings of a connection changed for one read and put back after it.
class Pragmas {
 public:
  explicit Pragmas(db::Conn& conn) : conn_(conn) {}
  Pragmas(const Pragmas&) = delete;
  Pragmas& operator=(const Pragmas&) = delete;
  ~Pragmas() {
    for (auto it = changed_.rbegin(); it != changed_.rend(); ++it) {
      try {
        set(it->first, it->second);
      } catch (const std::exception& e) {
        log::Warn("The database's " + it->first + " stays as the posting read set it: " + e.what());
      }
    }
  }
  void Set(const std::string& name, int64_t value) {
    std::optional<int64_t> old;
    conn_.Query("PRAGMA " + name, {}, [&](const db::Row& r) { old = r.Int(0); });
    if (!old || *old == value) return;
    set(name, value);
    changed_.emplace_back(name, *old);
  }

 private:
  // Setting some of them answers a row: run as a query.
  void set(const std::string& name, int64_t value) {
    conn_.Query("PRAGMA " + name + "=" + std::to_string(value), {}, [](const db::Row&) {});
  }
  db::Conn& conn_;
  std::vector<std::pair<std::string, int64_t>> changed_;
};

}  // namespace

std::vector<Posting> Query::All(db::Conn& conn) const {
  std::vector<Posting> out;
  // Room for the rows at once: a list grown by doubling holds its old and
  // new buffer together, twice the postings at the last step.
  std::string count = "SELECT count(*) FROM postings";
  if (!clauses_.empty()) count += " WHERE " + ConditionText();
  conn.Query(count, Parameters(), [&](const db::Row& r) { out.reserve(size_t(r.Int(0))); });
  // The read sorts the whole table. Through a mapping of the file, every
  // page it reads would count as the process's memory while the connection
  // holds it; and the sort keeps as much of the table in memory as the
  // page cache may hold before it spills to a temporary file, beside the
  // postings being built. Both are set down for the read and put back after.
  Pragmas pragmas(conn);
  pragmas.Set("mmap_size", 0);
  pragmas.Set("cache_size", -8192);
  model::posting::Names names;
  conn.Query(SelectText(false), Parameters(),
             [&](const db::Row& r) { out.push_back(model::posting::FromRow(r, names)); });
  return out;
}

Posting Query::First() const {
  std::optional<Posting> found;
  std::string sql = SelectText(true);
  db_->With([&](db::Conn& conn) {
    conn.Query(sql, Parameters(), [&](const db::Row& r) { found = model::posting::FromRow(r); });
  });
  if (!found) {
    std::printf("%s\n%s\n", db::kRecordNotFound, sql.c_str());
    std::fflush(stdout);
    throw movra::Error(ErrorCode::NotFound, db::kRecordNotFound);
  }
  return *found;
}

}  // namespace movra::query
