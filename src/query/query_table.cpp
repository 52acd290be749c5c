#include "query/query.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>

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

std::vector<Posting> Query::All(db::Conn& conn) const {
  std::vector<Posting> out;
  // Room for the rows at once: a list grown by doubling holds its old and
  // new buffer together, twice the postings at the last step.
  std::string count = "SELECT count(*) FROM postings";
  if (!clauses_.empty()) count += " WHERE " + ConditionText();
  conn.Query(count, Parameters(), [&](const db::Row& r) { out.reserve(size_t(r.Int(0))); });
  // Every page of the table passes through the sort: read through a mapping
  // of the file, they would all count as the process's memory while the
  // connection holds it, so the rows come through the page cache instead.
  int64_t mapped = 0;
  conn.Query("PRAGMA mmap_size", {}, [&](const db::Row& r) { mapped = r.Int(0); });
  // Setting the size answers a row: read as a query.
  auto resize = [&conn](int64_t size) {
    conn.Query("PRAGMA mmap_size=" + std::to_string(size), {}, [](const db::Row&) {});
  };
  if (mapped > 0) resize(0);
  struct Remap {
    std::function<void(int64_t)> resize;
    int64_t size;
    ~Remap() {
      if (size <= 0) return;
      try {
        resize(size);
      } catch (const std::exception& e) {
        log::Warn(std::string("The database is read unmapped from now on: ") + e.what());
      }
    }
  } remap{resize, mapped};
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
