// Posting lists for the reports that answer with many postings. A whole
// table is read in one pass and ordered in memory (SQLite sorting it costs
// several times the reading), a date-ordered list is split into runs of
// months and financial years without copying, and postings are rendered to
// JSON text once however often they appear in an answer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "model/posting/posting.h"
#include "query/query.h"
#include "utils/time.h"

namespace movra::server {

// The postings the query selects, in the query's order (date, then amount
// descending, then ID). Large tables are read by a few connections side by
// side, each taking a range of IDs; the query's conditions are evaluated in
// each range.
std::vector<Posting> LoadInOrder(db::Database& db, const query::Query& query);

// The postings of the posting snapshot that keep holds (all without one), in
// the order of LoadInOrder.
std::vector<Posting> SnapshotInOrder(db::Database& db,
                                     const std::function<bool(const Posting&)>& keep = nullptr);

// The date of the table's first posting in that order; none when it is empty.
std::optional<Time> FirstPostingDate(db::Database& db);

// SQL LIKE on an account name as the queries use it, where ASCII letters
// match without regard to case: LikePrefix(a, "X") is `a like 'X%'` and
// LikeEqual(a, "X") is `a like 'X'` for an X without wildcards.
bool LikePrefix(std::string_view account, std::string_view prefix);
bool LikeEqual(std::string_view account, std::string_view name);

// The postings [Begin, End) of a list.
struct PostingRange {
  size_t Begin = 0;
  size_t End = 0;
  friend bool operator==(const PostingRange&, const PostingRange&) = default;
};

// A list ordered by date (all in one zone) split into runs under the keys of
// utils::GroupByMonth (2023-04) and utils::GroupByFY (2023 - 24).
std::map<std::string, PostingRange> RunsByMonth(const std::vector<Posting>& postings);
std::map<std::string, PostingRange> RunsByFY(const std::vector<Posting>& postings);

// A list rendered once, each posting in the form of model::posting::WriteJSON,
// and appended as JSON arrays of any of its ranges.
class RenderedPostings {
 public:
  // False when a posting holds a number JSON cannot carry.
  bool Render(const std::vector<Posting>& postings);
  void AppendArray(std::string& out, PostingRange range) const;
  void AppendAll(std::string& out) const { AppendArray(out, {0, offsets_.size() - 1}); }

 private:
  std::string text_;                // "p0,p1,...,pn,"
  std::vector<size_t> offsets_{0};  // posting i starts at offsets_[i]
};

// The JSON text of a string, escaped as the JSON writer escapes it.
void AppendJSONString(std::string& out, std::string_view s);

}  // namespace movra::server
