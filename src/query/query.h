// The chainable posting query. Account names are matched with SQL LIKE
// patterns, conditions join with AND (or OR for OrLike/Or) in the order they
// were added, and results always come back by date, then amount descending.
// Values are bound as parameters, never pasted into the text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db/value.h"
#include "model/commodity/commodity.h"
#include "model/posting/posting.h"

namespace movra::query {

class Query {
 public:
  static Query Init(db::Database& db);

  Query& Desc();
  Query& Like(std::string pattern);
  Query& NotLike(std::string pattern);
  Query& OrLike(std::string pattern);
  template <class... Args>
  Query& Where(std::string condition, Args&&... args) {
    return Add(false, std::move(condition), {ToValue(std::forward<Args>(args))...});
  }
  template <class... Args>
  Query& Or(std::string condition, Args&&... args) {
    return Add(true, std::move(condition), {ToValue(std::forward<Args>(args))...});
  }
  Query& Credit();
  Query& Commodities(const std::vector<model::commodity::Commodity>& commodities);

  std::vector<Posting> All() const;
  // The same on a connection already taken (inside a read of several tables).
  std::vector<Posting> All(db::Conn& conn) const;
  // The first posting of the same ordering; none is a fatal "record not found".
  Posting First() const;

  // The WHERE text and its parameters, as they are sent (for tests).
  std::string ConditionText() const;
  db::Params Parameters() const;

 private:
  struct Clause {
    bool orJoin;
    std::string text;
    db::Params params;
  };
  explicit Query(db::Database& db) : db_(&db) {}
  Query& Add(bool orJoin, std::string text, db::Params params);
  std::string SelectText(bool first) const;

  static db::Value ToValue(const char* s) { return std::string(s); }
  static db::Value ToValue(std::string s) { return s; }
  static db::Value ToValue(const Time& t) { return t; }
  static db::Value ToValue(double d) { return d; }
  template <class I>
  requires std::is_integral_v<std::decay_t<I>>
  static db::Value ToValue(I i) { return static_cast<int64_t>(i); }

  db::Database* db_;
  std::string order_ = "ASC";
  std::vector<Clause> clauses_;
};

}  // namespace movra::query
