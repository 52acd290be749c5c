/*
 * Puts a snapshot's postings in order by instant, splits date-ordered lists into runs under month
 * or financial-year keys, and renders postings as JSON text. The runs are index ranges into the
 * caller's list, so they hold only while that list keeps its order. RenderedPostings writes a list
 * once and then cuts ranges out of that text by offset, so Render has to succeed before
 * AppendArray is called.
 */
#include "reports/postings.h"

#include <fmt/format.h>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

#include <algorithm>
#include <cmath>

#include "json/json.h"
#include "service/postings.h"
#include "utils/calendar.h"

namespace movra::reports {
namespace {

struct Key {
  Time::Instant date;
  double amount;
  uint64_t id;
  uint32_t index;
};

bool keyBefore(const Key& a, const Key& b) {
  if (a.date != b.date) return a.date < b.date;
  if (a.amount != b.amount) return a.amount > b.amount;
  return a.id < b.id;
}

// In a date-ordered list the postings of one month or year are contiguous;
// the key is computed once per distinct date.
const Posting& postingOf(const Posting& p) { return p; }
const Posting& postingOf(const Posting* p) { return *p; }

// The list has to be in date order: a month that came back later would stretch its first run over
// everything between. For dates 2023-04-01, 2023-04-01, 2023-04-15 and 2023-05-02 the key is
// computed at 0, 2 and 3, and the runs are 2023-04 at [0, 3) and 2023-05 at [3, 4).
template <class List, class KeyFn>
std::map<std::string, PostingRange> runsBy(const List& postings, KeyFn key) {
  std::map<std::string, PostingRange> runs;
  PostingRange* run = nullptr;
  for (size_t i = 0; i < postings.size(); ++i) {
    const Time& date = postingOf(postings[i]).Date;
    // A new date under a known key gets the existing run back, so Begin stays at its first
    // posting. The pointer stays valid because std::map does not move its elements on insertion.
    if (i == 0 || date != postingOf(postings[i - 1]).Date)
      run = &runs.try_emplace(key(date), PostingRange{i, i}).first->second;
    run->End = i + 1;
  }
  return runs;
}

std::string fyKey(const Time& date) { return utils::FYHuman(date); }

// JSON has no form for NaN or infinity, so these give false and leave out untouched.
bool appendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  char buffer[25];
  out.append(buffer, rapidjson::internal::dtoa(d, buffer));
  return true;
}

void appendNumber(std::string& out, uint64_t u) {
  char buffer[20];
  out.append(buffer, rapidjson::internal::u64toa(u, buffer));
}

}  // namespace

bool instantBefore(const Posting& a, const Posting& b) {
  return keyBefore({a.Date.instant(), a.Amount, a.ID, 0}, {b.Date.instant(), b.Amount, b.ID, 0});
}

std::vector<Posting> SnapshotInOrder(const snapshot::Snapshot& snapshot,
                                     const std::function<bool(const Posting&)>& keep) {
  std::vector<Posting> postings;
  postings.reserve(snapshot.postings->postings.size());
  for (const auto& p : snapshot.postings->postings)
    if (!keep || keep(p)) postings.push_back(p);
  // The snapshot follows the stored date text, which orders as the instants
  // do unless the stored zones differ.
  if (!std::is_sorted(postings.begin(), postings.end(), instantBefore))
    std::sort(postings.begin(), postings.end(), instantBefore);
  return postings;
}

// The result shares ownership of the whole posting snapshot while pointing at the list inside it,
// so the list outlives the caller's hold on the snapshot.
std::shared_ptr<const std::vector<Posting>> AllInOrder(const snapshot::Snapshot& snapshot) {
  const auto& postings = snapshot.postings->postings;
  if (std::is_sorted(postings.begin(), postings.end(), instantBefore))
    return {snapshot.postings, &postings};
  return std::make_shared<const std::vector<Posting>>(SnapshotInOrder(snapshot));
}

std::optional<Time> FirstPostingDate(const snapshot::Snapshot& snapshot) {
  // The snapshot is in the order of the stored date text, whose least is
  // the first date.
  const auto& postings = snapshot.postings->postings;
  if (postings.empty()) return std::nullopt;
  return postings.front().Date;
}

std::map<std::string, PostingRange> RunsByMonth(const std::vector<Posting>& postings) {
  return runsBy(postings, utils::MonthKey);
}

std::map<std::string, PostingRange> RunsByFY(const std::vector<Posting>& postings) {
  return runsBy(postings, fyKey);
}

std::map<std::string, PostingRange> RunsByMonth(const std::vector<const Posting*>& postings) {
  return runsBy(postings, utils::MonthKey);
}

std::map<std::string, PostingRange> RunsByFY(const std::vector<const Posting*>& postings) {
  return runsBy(postings, fyKey);
}

void AppendJSONString(std::string& out, std::string_view s) {
  bool plain = std::none_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\';
  });
  if (plain) {
    out += '"';
    out += s;
    out += '"';
    return;
  }
  std::string escaped;
  json::Serialize(escaped, [&](json::Writer& w) { return json::String(w, s); });
  out += escaped;
}

namespace {
// The JSON text of a time as json::Time writes it.
void AppendDateJSON(std::string& out, const Time& date) {
  AppendJSONString(out, timetext::FormatRFC3339Seconds(date));
}
}  // namespace

// A false result leaves the members written so far in out. dateJSON goes in as it stands and must
// already carry its quotes.
bool AppendPostingJSON(std::string& out, const Posting& p, double marketAmount,
                       std::string_view dateJSON) {
  // The members and their order of model::posting::WriteJSON.
  out += "{\"id\":";
  appendNumber(out, p.ID);
  out += ",\"transaction_id\":";
  AppendJSONString(out, p.TransactionID);
  out += ",\"date\":";
  out += dateJSON;
  out += ",\"payee\":";
  AppendJSONString(out, p.Payee);
  out += ",\"account\":";
  AppendJSONString(out, p.Account);
  out += ",\"commodity\":";
  AppendJSONString(out, p.Commodity);
  out += ",\"quantity\":";
  if (!appendNumber(out, p.Quantity)) return false;
  out += ",\"amount\":";
  if (!appendNumber(out, p.Amount)) return false;
  out += ",\"market_amount\":";
  if (!appendNumber(out, marketAmount)) return false;
  out += '}';
  return true;
}

const std::string& DateJSONCache::Of(const Time& date) {
  // The offset is compared too, because one instant is written differently in another zone. The
  // text returned is overwritten by the next call with a new date.
  if (!valid_ || date != last_ || date.offsetMinutes() != last_.offsetMinutes()) {
    text_.clear();
    AppendDateJSON(text_, date);
    last_ = date;
    valid_ = true;
  }
  return text_;
}

bool RenderedPostings::Render(const std::vector<Posting>& postings) {
  text_.reserve(text_.size() + postings.size() * 240);
  DateJSONCache dates;
  for (const Posting& p : postings) {
    if (!AppendPostingJSON(text_, p, p.MarketAmount, dates.Of(p.Date))) return false;
    text_ += ',';
    offsets_.push_back(text_.size());
  }
  return true;
}

void RenderedPostings::AppendArray(std::string& out, PostingRange range) const {
  out += '[';
  // The 1 taken off drops the comma after the last posting. With texts of 200 and 210 characters
  // the offsets are 0, 201 and 412, and [0, 2) copies 411 characters. An empty range must skip
  // this, as its length would wrap below zero.
  if (range.End > range.Begin)
    out.append(text_, offsets_[range.Begin], offsets_[range.End] - offsets_[range.Begin] - 1);
  out += ']';
}

}  // namespace movra::reports
