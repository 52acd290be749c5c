/*
 * Loads postings in date order, cuts them into runs by month or financial year and renders them as
 * JSON text. LoadInOrder and SnapshotInOrder both order by keyBefore, which gives runsBy the
 * contiguous dates it relies on. The runs are index ranges, so they fit
 * RenderedPostings::AppendArray when Render was given the same list, once, on a fresh object.
 * LoadInOrder reads ID ranges on several threads, each sorting its own part, and merges the parts
 * afterwards.
 */
#include "server/report_postings.h"

#include <fmt/format.h>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <unordered_map>

#include "json/json.h"
#include "service/postings.h"
#include "utils/calendar.h"

namespace movra::server {
namespace {

constexpr int kReaders = 4;
// Measured in IDs spanned, not rows present, so gaps count too. Below 8192 IDs the calling thread
// reads alone; from 16384 on all four readers work.
constexpr int64_t kRowsPerReader = 4096;

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

// Sorting moves these small records instead of whole postings with their strings; index leads back
// to the posting in its part.
struct Key {
  Time::Instant date;
  double amount;
  uint64_t id;
  uint32_t index;
};

// The ID settles ties of date and amount. With unique IDs the result therefore does not depend on
// how the table was split or on std::sort being unstable.
bool keyBefore(const Key& a, const Key& b) {
  if (a.date != b.date) return a.date < b.date;
  if (a.amount != b.amount) return a.amount > b.amount;
  return a.id < b.id;
}

struct Part {
  std::vector<Posting> postings;  // as read
  std::vector<Key> order;         // their order
};

Part readPart(db::Database& db, const std::string& sql, const db::Params& params) {
  Part part;
  // Journals hold far fewer days than postings; each day's text is parsed once.
  std::unordered_map<std::string, Time> days;
  // Neighbouring rows with the same date text skip even the map lookup.
  std::string lastText;
  Time lastDate;
  db.With([&](db::Conn& conn) {
    conn.Query(sql, params, [&](const db::Row& r) {
      Posting& p = part.postings.emplace_back();
      // The column numbers follow model::posting::kColumns, which LoadInOrder puts in the SELECT;
      // a change there must be repeated here.
      p.ID = uint64_t(r.Int(0));
      p.TransactionID = r.TextView(1);
      std::string_view text = r.TextView(2);
      if (text != lastText) {
        lastText = text;
        auto [it, added] = days.try_emplace(lastText);
        if (added) {
          auto parsed = timetext::ParseStored(text);
          // Text that does not parse becomes a default Time, so the posting stays in the list.
          // Converting to UTC puts the dates in one zone, as splitting into runs requires.
          it->second = parsed ? parsed->UTC() : Time();
        }
        lastDate = it->second;
      }
      p.Date = lastDate;
      p.Payee = r.TextView(3);
      p.Account = r.TextView(4);
      p.Commodity = r.TextView(5);
      p.Quantity = r.Double(6);
      p.Amount = r.Double(7);
    });
  });
  part.order.reserve(part.postings.size());
  for (size_t i = 0; i < part.postings.size(); ++i) {
    const Posting& p = part.postings[i];
    part.order.push_back({p.Date.instant(), p.Amount, p.ID, uint32_t(i)});
  }
  std::sort(part.order.begin(), part.order.end(), keyBefore);
  return part;
}

// In a date-ordered list the postings of one month or year are contiguous;
// the key is computed once per distinct date.
template <class KeyFn>
std::map<std::string, PostingRange> runsBy(const std::vector<Posting>& postings, KeyFn key) {
  std::map<std::string, PostingRange> runs;
  PostingRange* run = nullptr;
  for (size_t i = 0; i < postings.size(); ++i) {
    // A new date in a month already seen finds the existing run, so Begin stays and End alone
    // grows. Dates 29 April, 30 April and 1 May 2023 give 2023-04 as [0, 2) and 2023-05 as [2, 3).
    // The pointer stays good because std::map does not move its nodes.
    if (i == 0 || postings[i].Date != postings[i - 1].Date)
      run = &runs.try_emplace(key(postings[i].Date), PostingRange{i, i}).first->second;
    run->End = i + 1;
  }
  return runs;
}

bool appendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  char buffer[25];
  // dtoa returns the end of the digits and writes no terminator, hence the pointer pair.
  out.append(buffer, rapidjson::internal::dtoa(d, buffer));
  return true;
}

void appendNumber(std::string& out, uint64_t u) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
  char buffer[20];
  out.append(buffer, rapidjson::internal::u64toa(u, buffer));
}

}  // namespace

std::vector<Posting> LoadInOrder(db::Database& db, const query::Query& query) {
  // These values mean an empty table: min and max over no rows are null, so high stays below low
  // and the function returns early.
  int64_t low = 0, high = -1;
  db.With([&](db::Conn& conn) {
    conn.Query("SELECT min(id), max(id) FROM postings", {}, [&](const db::Row& r) {
      if (!r.IsNull(0)) low = r.Int(0), high = r.Int(1);
    });
  });
  if (high < low) return {};

  std::string sql =
      std::string("SELECT ") + model::posting::kColumns + " FROM postings WHERE id BETWEEN ? AND ?";
  std::string where = query.ConditionText();
  // The parentheses keep an OR in the condition from reaching outside the ID range.
  if (!where.empty()) sql += " AND (" + where + ")";
  const int64_t ids = high - low + 1;
  const int count = int(std::clamp<int64_t>(ids / kRowsPerReader, 1, kReaders));
  std::vector<Part> parts(static_cast<size_t>(count));
  auto read = [&](int i) {
    // The ranges adjoin without overlap: low 1 and 10000 IDs make two readers, with 1 to 5000 and
    // 5001 to 10000. The two bounds go before the query's own parameters because their
    // placeholders come first in the SQL.
    db::Params params{low + ids * i / count, low + ids * (i + 1) / count - 1};
    for (const auto& v : query.Parameters()) params.push_back(v);
    parts[size_t(i)] = readPart(db, sql, params);
  };
  std::vector<std::thread> readers;
  // The calling thread takes part 0 itself. The vector already has its full size and each reader
  // writes one element of its own, so no lock is needed; the joins must come before the merge.
  for (int i = 1; i < count; ++i) readers.emplace_back(read, i);
  read(0);
  for (auto& t : readers) t.join();

  size_t total = 0;
  for (const auto& part : parts) total += part.postings.size();
  std::vector<Posting> postings;
  postings.reserve(total);
  // Merges the sorted parts: next[i] is the position reached in part i's order, and each round
  // takes the earliest of the postings at those positions. With at most four parts a plain scan is
  // enough.
  std::vector<size_t> next(parts.size(), 0);
  while (postings.size() < total) {
    size_t best = parts.size();
    for (size_t i = 0; i < parts.size(); ++i)
      if (next[i] < parts[i].order.size() &&
          (best == parts.size() ||
           keyBefore(parts[i].order[next[i]], parts[best].order[next[best]])))
        best = i;
    postings.push_back(std::move(parts[best].postings[parts[best].order[next[best]++].index]));
  }
  return postings;
}

std::vector<Posting> SnapshotInOrder(db::Database& db,
                                     const std::function<bool(const Posting&)>& keep) {
  auto snapshot = service::LoadPostingSnapshot(db);
  std::vector<Posting> postings;
  postings.reserve(snapshot->postings.size());
  for (const auto& p : snapshot->postings)
    if (!keep || keep(p)) postings.push_back(p);
  // The snapshot follows the stored date text, which orders as the instants
  // do unless the stored zones differ.
  auto before = [](const Posting& a, const Posting& b) {
    // The index is 0 because keyBefore does not look at it.
    return keyBefore({a.Date.instant(), a.Amount, a.ID, 0}, {b.Date.instant(), b.Amount, b.ID, 0});
  };
  if (!std::is_sorted(postings.begin(), postings.end(), before))
    std::sort(postings.begin(), postings.end(), before);
  return postings;
}

std::optional<Time> FirstPostingDate(db::Database& db) {
  std::optional<Time> first;
  // The text order of the stored dates is the order of the posting query.
  db.With([&](db::Conn& conn) {
    conn.Query("SELECT min(date) FROM postings", {}, [&](const db::Row& r) {
      // min over an empty table still yields a row, holding null, which leaves first unset.
      if (!r.IsNull(0)) first = r.Timestamp(0);
    });
  });
  return first;
}

bool LikePrefix(std::string_view account, std::string_view prefix) {
  return account.size() >= prefix.size() &&
         sameIgnoringASCIICase(account.substr(0, prefix.size()), prefix);
}

bool LikeEqual(std::string_view account, std::string_view name) {
  return sameIgnoringASCIICase(account, name);
}

std::map<std::string, PostingRange> RunsByMonth(const std::vector<Posting>& postings) {
  return runsBy(postings, [](const Time& date) {
    return fmt::format("{:04d}-{:02d}", date.Year(), date.Month());
  });
}

std::map<std::string, PostingRange> RunsByFY(const std::vector<Posting>& postings) {
  return runsBy(postings, [](const Time& date) { return utils::FYHuman(date); });
}

void AppendJSONString(std::string& out, std::string_view s) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, count as control
  // characters and send UTF-8 text down the slower path.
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

bool RenderedPostings::Render(const std::vector<Posting>& postings) {
  text_.reserve(text_.size() + postings.size() * 240);
  std::string dateText;
  for (size_t i = 0; i < postings.size(); ++i) {
    const Posting& p = postings[i];
    // The text is reused while the date repeats. The offset is compared as well because it is part
    // of the RFC 3339 text.
    if (i == 0 || p.Date != postings[i - 1].Date ||
        p.Date.offsetMinutes() != postings[i - 1].Date.offsetMinutes()) {
      dateText.clear();
      AppendJSONString(dateText, timetext::FormatRFC3339(p.Date));
    }
    // The members and their order of model::posting::WriteJSON.
    text_ += "{\"id\":";
    appendNumber(text_, p.ID);
    text_ += ",\"transaction_id\":";
    AppendJSONString(text_, p.TransactionID);
    text_ += ",\"date\":";
    text_ += dateText;
    text_ += ",\"payee\":";
    AppendJSONString(text_, p.Payee);
    text_ += ",\"account\":";
    AppendJSONString(text_, p.Account);
    text_ += ",\"commodity\":";
    AppendJSONString(text_, p.Commodity);
    text_ += ",\"quantity\":";
    // On false, text_ ends in a half-written posting that has no offset, so the object must not be
    // used further.
    if (!appendNumber(text_, p.Quantity)) return false;
    text_ += ",\"amount\":";
    if (!appendNumber(text_, p.Amount)) return false;
    text_ += ",\"market_amount\":";
    if (!appendNumber(text_, p.MarketAmount)) return false;
    text_ += "},";
    // Taken after the comma, so this is both the end of this posting and the start of the next.
    offsets_.push_back(text_.size());
  }
  return true;
}

void RenderedPostings::AppendArray(std::string& out, PostingRange range) const {
  out += '[';
  // The 1 taken off is the comma after the last posting. Postings of 100 and 120 bytes give
  // offsets 0, 101 and 222, so [0, 2) copies 221 bytes: both postings and the comma between them.
  // An empty range gives [].
  if (range.End > range.Begin)
    out.append(text_, offsets_[range.Begin], offsets_[range.End] - offsets_[range.Begin] - 1);
  out += ']';
}

}  // namespace movra::server
