#include "service/postings.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "accounting/accounting.h"
#include "query/query.h"

namespace movra::service {
namespace {

struct Slot {
  std::mutex mutex;  // held while reading
  std::shared_ptr<const PostingSnapshot> snapshot;
};

Slot& slot() {
  static Slot s;
  return s;
}

char foldASCII(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

std::shared_ptr<const PostingSnapshot> LoadPostingSnapshot(db::Database& db) {
  std::shared_ptr<const PriceCache> prices = LoadPriceCache(db);
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  // The snapshot holds its generation, so no later cache can take that
  // generation's address.
  if (s.snapshot && s.snapshot->prices == prices) return s.snapshot;
  auto snapshot = std::make_shared<PostingSnapshot>();
  snapshot->prices = prices;
  snapshot->postings = query::Query::Init(db).All();
  s.snapshot = std::move(snapshot);
  return s.snapshot;
}

bool AccountLikePrefix(std::string_view account, std::string_view prefix) {
  if (account.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (foldASCII(account[i]) != foldASCII(prefix[i])) return false;
  return true;
}

std::vector<Posting> SelectLikePrefix(const std::vector<Posting>& postings,
                                      std::string_view prefix) {
  std::vector<Posting> out;
  // Untouched capacity costs address space only.
  out.reserve(postings.size());
  for (const auto& p : postings)
    if (AccountLikePrefix(p.Account, prefix)) out.push_back(p);
  return out;
}

std::vector<Posting> Select(const std::vector<Posting>& postings, const Selection& selection) {
  auto holds = [&](const Posting& p) {
    if (selection.Credit && !(p.Amount > 0)) return false;
    if (selection.Commodities &&
        std::none_of(selection.Commodities->begin(), selection.Commodities->end(),
                     [&](const model::commodity::Commodity& c) { return c.Name == p.Commodity; }))
      return false;
    if (std::none_of(selection.Prefixes.begin(), selection.Prefixes.end(),
                     [&](std::string_view prefix) { return AccountLikePrefix(p.Account, prefix); }))
      return false;
    return std::none_of(
        selection.Excluded.begin(), selection.Excluded.end(), [&](std::string_view name) {
          return p.Account.size() == name.size() && AccountLikePrefix(p.Account, name);
        });
  };
  std::vector<Posting> out;
  for (const auto& p : postings)
    if (holds(p)) out.push_back(p);
  return out;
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
  for (auto& p : accounting::FilterByGlob(firsts, patterns)) kept.insert(std::move(p.Account));
  std::vector<Posting> out;
  for (const auto& p : postings)
    if (kept.count(p.Account)) out.push_back(p);
  return out;
}

}  // namespace movra::service
