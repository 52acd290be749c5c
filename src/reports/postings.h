// Posting lists for the reports that answer with many postings. A whole
// table is read in one pass and ordered in memory (SQLite sorting it costs
// several times the reading), a date-ordered list is split into runs of
// months and financial years without copying, and postings are rendered to
// JSON text once however often they appear in an answer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/posting/posting.h"
#include "snapshot/snapshot.h"
#include "utils/time.h"

namespace movra::reports {

// The postings of the posting snapshot that keep holds (all without one), in
// the query's order by instant: date, then amount descending, then ID.
std::vector<Posting> SnapshotInOrder(const snapshot::Snapshot& snapshot,
                                     const std::function<bool(const Posting&)>& keep = nullptr);
// All of them in that order: the snapshot's own list unless stored zones
// differ and it has to be sorted again.
std::shared_ptr<const std::vector<Posting>> AllInOrder(const snapshot::Snapshot& snapshot);

// The date of the table's first posting in that order; none when it is empty.
std::optional<Time> FirstPostingDate(const snapshot::Snapshot& snapshot);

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
// The same for a selection of a list, by pointers into it.
std::map<std::string, PostingRange> RunsByMonth(const std::vector<const Posting*>& postings);
std::map<std::string, PostingRange> RunsByFY(const std::vector<const Posting*>& postings);

// A list rendered once, each posting in the form of model::posting::WriteJSON,
// and appended as JSON arrays of any of its ranges.
class RenderedPostings {
 public:
  // False when a posting holds a number JSON cannot carry.
  bool Render(const std::vector<Posting>& postings);
  void AppendArray(std::string& out, PostingRange range) const;
  size_t TextSize() const { return text_.size(); }

 private:
  std::string text_;                // "p0,p1,...,pn,"
  std::vector<size_t> offsets_{0};  // posting i starts at offsets_[i]
};

// The JSON text of a string, escaped as the JSON writer escapes it.
void AppendJSONString(std::string& out, std::string_view s);

// The posting in the form of model::posting::WriteJSON with the given market
// amount; dateJSON is the JSON text of its date. False when a number is one
// JSON cannot carry.
bool AppendPostingJSON(std::string& out, const Posting& p, double marketAmount,
                       std::string_view dateJSON);

// The JSON text of the last date asked for, written again only when the
// date (or its zone) changes: postings in date order share it.
class DateJSONCache {
 public:
  const std::string& Of(const Time& date);

 private:
  bool valid_ = false;
  Time last_;
  std::string text_;
};

}  // namespace movra::reports
