#include "accounting/accounting.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "accounting/lots.h"
#include "log/log.h"
#include "service/price.h"
#include "utils/error.h"

namespace movra::accounting {
namespace {

// Glob matching in the shell's manner: a pattern is a sequence of chunks,
// each optionally led by stars; a chunk is matched at the leftmost place the
// stars can reach. Every path through the matcher reads the whole pattern,
// so a malformed one is reported whatever the name.
struct BadPattern {};

// One code point of UTF-8 text; an invalid byte counts as one character.
char32_t decodeRune(std::string_view s, size_t& width) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  width = 1;
  if (c < 0x80) return c;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || c >= 0xF8 || s.size() < n) return 0xFFFD;
  char32_t r = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    r = (r << 6) | (b(i) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (r < kMin[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 0xFFFD;
  width = n;
  return r;
}

// Splits off the leading stars and the chunk up to the next star outside a
// bracket set.
void scanChunk(std::string_view& pattern, bool& star, std::string_view& chunk) {
  star = false;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    star = true;
  }
  bool inSet = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size()) ++i;
    } else if (c == '[') {
      inSet = true;
    } else if (c == ']') {
      inSet = false;
    } else if (c == '*' && !inSet) {
      break;
    }
  }
  chunk = pattern.substr(0, i);
  pattern.remove_prefix(i);
}

// One character of a bracket set, escapes resolved.
char32_t setChar(std::string_view& chunk) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') throw BadPattern{};
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) throw BadPattern{};
  }
  size_t width;
  char32_t r = decodeRune(chunk, width);
  if (r == 0xFFFD && width == 1) throw BadPattern{};
  chunk.remove_prefix(width);
  if (chunk.empty()) throw BadPattern{};
  return r;
}

// Matches the chunk at the start of s; on success s becomes the rest.
bool matchChunk(std::string_view chunk, std::string_view& s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    char c = chunk[0];
    if (c == '[') {
      char32_t r = 0;
      if (!failed) {
        size_t width;
        r = decodeRune(s, width);
        s.remove_prefix(width);
      }
      chunk.remove_prefix(1);
      bool negated = !chunk.empty() && chunk[0] == '^';
      if (negated) chunk.remove_prefix(1);
      bool match = false;
      for (int ranges = 0;; ++ranges) {
        if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
          chunk.remove_prefix(1);
          break;
        }
        char32_t lo = setChar(chunk), hi = lo;
        if (chunk[0] == '-') {
          chunk.remove_prefix(1);
          hi = setChar(chunk);
        }
        if (lo <= r && r <= hi) match = true;
      }
      if (match == negated) failed = true;
    } else if (c == '?') {
      if (!failed) {
        if (s[0] == '/') failed = true;
        size_t width;
        decodeRune(s, width);
        s.remove_prefix(width);
      }
      chunk.remove_prefix(1);
    } else {
      if (c == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) throw BadPattern{};
      }
      if (!failed) {
        if (chunk[0] != s[0]) failed = true;
        s.remove_prefix(1);
      }
      chunk.remove_prefix(1);
    }
  }
  return !failed;
}

bool globMatch(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    bool star;
    std::string_view chunk;
    scanChunk(pattern, star, chunk);
    if (star && chunk.empty()) return name.find('/') == std::string_view::npos;
    std::string_view rest = name;
    // The last chunk must use up the name; an earlier one may leave a rest.
    if (matchChunk(chunk, rest) && (rest.empty() || !pattern.empty())) {
      name = rest;
      continue;
    }
    bool found = false;
    if (star) {
      for (size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
        rest = name.substr(i + 1);
        if (matchChunk(chunk, rest)) {
          if (pattern.empty() && !rest.empty()) continue;
          name = rest;
          found = true;
          break;
        }
      }
    }
    if (found) continue;
    while (!pattern.empty()) {
      scanChunk(pattern, star, chunk);
      std::string_view none;
      matchChunk(chunk, none);
    }
    return false;
  }
  return name.empty();
}

}  // namespace

bool WriteJSON(json::Writer& w, const Point& p) {
  return w.StartObject() && json::Key(w, "date") && json::Time(w, p.Date) &&
         json::Key(w, "value") && w.Double(p.Value) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<Point>& points) {
  if (!w.StartArray()) return false;
  for (const auto& p : points)
    if (!WriteJSON(w, p)) return false;
  return w.EndArray();
}

std::optional<bool> MatchGlob(std::string_view pattern, std::string_view name) {
  try {
    return globMatch(pattern, name);
  } catch (const BadPattern&) {
    return std::nullopt;
  }
}

std::vector<Posting> FilterByGlob(const std::vector<Posting>& postings,
                                  const std::vector<std::string>& patterns) {
  std::vector<Posting> out;
  for (const auto& p : postings) {
    for (const auto& pattern : patterns) {
      auto matched = MatchGlob(pattern, p.Account);
      if (!matched)
        throw movra::Error(ErrorCode::InvalidInput, "Invalid account glob used for filtering" +
                                                        pattern + "syntax error in pattern");
      if (*matched) {
        out.push_back(p);
        break;
      }
    }
  }
  return out;
}

std::vector<Posting> FIFO(const std::vector<Posting>& postings, const std::string& currency) {
  Lots<Posting> lots;
  for (const auto& p : postings) lots.Add(p, p.Commodity == currency);
  return std::vector<Posting>(lots.Open().begin(), lots.Open().end());
}

double CostBalance(const std::vector<Posting>& postings, const std::string& currency) {
  std::map<std::string, std::vector<Posting>> byAccount;
  for (const auto& p : postings) byAccount[p.Account].push_back(p);
  double total = 0;
  for (const auto& [account, group] : byAccount)
    for (const auto& lot : FIFO(group, currency)) total += lot.Amount;
  return total;
}

double CurrentBalance(const std::vector<Posting>& postings) {
  double total = 0;
  for (const auto& p : postings) total += p.MarketAmount;
  return total;
}

std::vector<Point> RunningBalance(const service::PriceCache& prices,
                                  const std::vector<Posting>& postings, const Time& now) {
  std::vector<Point> points;
  if (postings.empty()) return points;
  std::vector<const Posting*> sorted;
  sorted.reserve(postings.size());
  for (const auto& p : postings) sorted.push_back(&p);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Posting* a, const Posting* b) { return a->Date < b->Date; });

  const service::PriceCache* cache = &prices;
  const std::string& currency = cache->currency;

  // The value of a commodity's past postings on a day is either its unit
  // price times their total quantity or, where no non-zero price is known
  // yet, the sum of their amounts; so a running quantity and a running
  // amount per commodity, and a cursor into its prices, replace the
  // per-posting valuation.
  struct Holding {
    const std::vector<Price>* prices;
    size_t next = 0;  // first price dated after the current day
    double quantity = 0;
    double amount = 0;
  };
  std::vector<Holding> holdings;
  std::unordered_map<std::string, size_t> holdingOf;
  double atCost = 0;  // default currency and commodities without prices

  size_t cursor = 0;
  for (Time day = sorted.front()->Date; day < now; day = day.AddDate(0, 0, 1)) {
    for (; cursor < sorted.size() && sorted[cursor]->Date <= day; ++cursor) {
      const Posting& p = *sorted[cursor];
      if (p.Commodity == currency) {
        atCost += p.Amount;
        continue;
      }
      auto it = holdingOf.find(p.Commodity);
      if (it == holdingOf.end()) {
        const service::PriceTree* tree = cache->Find(p.Commodity);
        if (!tree) {
          log::Info("Not found " + service::RecordText(p));
          atCost += p.Amount;
          continue;
        }
        it = holdingOf.emplace(p.Commodity, holdings.size()).first;
        holdings.push_back({&tree->Ascending()});
      }
      holdings[it->second].quantity += p.Quantity;
      holdings[it->second].amount += p.Amount;
    }
    double value = atCost;
    for (auto& h : holdings) {
      const auto& prices = *h.prices;
      while (h.next < prices.size() && prices[h.next].Date <= day) ++h.next;
      double unit = h.next > 0 ? prices[h.next - 1].Value : 0;
      value += unit != 0 ? unit * h.quantity : h.amount;
    }
    points.push_back({day, value});
  }
  return points;
}

std::vector<Balance> Register(const std::vector<Posting>& postings) {
  std::vector<Balance> out;
  double sum = 0;
  for (const auto& p : postings) {
    sum += p.Quantity;
    if (!out.empty() && out.back().Date == p.Date) out.pop_back();
    out.push_back({p.Date, p.Commodity, sum});
  }
  return out;
}

std::vector<std::string> AccountPrefixes(const std::string& account) {
  std::vector<std::string> out;
  for (size_t colon = account.find(':'); colon != std::string::npos;
       colon = account.find(':', colon + 1))
    out.push_back(account.substr(0, colon));
  out.push_back(account);
  return out;
}

bool IsSameOrParent(std::string_view account, std::string_view parent) {
  return account == parent || (account.size() > parent.size() && account.starts_with(parent) &&
                               account[parent.size()] == ':');
}

std::vector<Posting> FilterByGlobPerAccount(const std::vector<Posting>& postings,
                                            const std::vector<std::string>& patterns) {
  // One posting per account, in order of first appearance, so that the
  // patterns meet the accounts in the order FilterByGlob would.
  std::vector<Posting> firsts;
  std::unordered_set<std::string_view> seen;
  for (const auto& p : postings) {
    if (seen.insert(p.Account).second) {
      Posting first;
      first.Account = p.Account;
      firsts.push_back(std::move(first));
    }
  }
  std::unordered_set<std::string> kept;
  for (auto& p : FilterByGlob(firsts, patterns)) kept.insert(std::move(p.Account));
  std::vector<Posting> out;
  for (const auto& p : postings)
    if (kept.count(p.Account)) out.push_back(p);
  return out;
}

}  // namespace movra::accounting
