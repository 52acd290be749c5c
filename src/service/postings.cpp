#include "service/postings.h"

#include <algorithm>
#include <mutex>

#include "query/query.h"
#include "store/store.h"

namespace movra::service {
namespace {

char foldASCII(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

std::shared_ptr<const PostingSnapshot> LoadPostingSnapshot(store::Store& store) {
  std::shared_ptr<const PriceCache> prices = LoadPriceCache(store);
  auto& s = store.snapshot();
  std::lock_guard lock(s.mutex);
  // The snapshot holds its generation, so no later cache can take that
  // generation's address.
  if (s.snapshot && s.snapshot->prices == prices) return s.snapshot;
  auto snapshot = std::make_shared<PostingSnapshot>();
  snapshot->prices = prices;
  snapshot->postings = query::Query::Init(store.db()).All();
  s.snapshot = std::move(snapshot);
  return s.snapshot;
}

bool AccountLikePrefix(std::string_view account, std::string_view prefix) {
  if (account.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (foldASCII(account[i]) != foldASCII(prefix[i])) return false;
  return true;
}

bool AccountLikeEqual(std::string_view account, std::string_view name) {
  return account.size() == name.size() && AccountLikePrefix(account, name);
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
    return std::none_of(selection.Excluded.begin(), selection.Excluded.end(),
                        [&](std::string_view name) { return AccountLikeEqual(p.Account, name); });
  };
  std::vector<Posting> out;
  for (const auto& p : postings)
    if (holds(p)) out.push_back(p);
  return out;
}

}  // namespace movra::service
