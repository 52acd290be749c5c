// Every posting in memory, in the posting query's order (date, then amount
// descending, then id), with the distinct names and the listing orders.
// Reports that select thousands of postings per request take them from here
// instead of sorting and converting the table again on every request; one
// belongs to one snapshot::Snapshot, as do the prices derived from the same
// postings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/commodity/commodity.h"
#include "model/posting/posting.h"
#include "query/language.h"
#include "service/price.h"

namespace movra::service {

// The listing orders of a snapshot: all postings in the posting query's
// Desc() order, and the transactions as the transaction listing orders them
// (by the date of their first posting in Desc() order descending, then ID in
// descending byte order), each with its postings in Desc() order.
struct ListingOrders {
  std::vector<uint32_t> descending;
  // The postings of the k-th transaction are postings[starts[k], starts[k + 1]).
  std::vector<uint32_t> postings;
  std::vector<uint32_t> starts{0};
  std::vector<uint32_t> placeOf;  // by transaction number: its k
};

struct PostingSnapshot {
  std::shared_ptr<const PriceCache> prices;  // the generation it belongs to
  std::vector<Posting> postings;             // all of them, in query order
  // The distinct accounts, payees, commodities and notes in byte order (the order
  // of SQL's ORDER BY on text), and each posting's place among the accounts
  // and among the commodities.
  std::vector<std::string> accounts, payees, commodities, notes;
  std::vector<uint32_t> accountOf, payeeOf, commodityOf, noteOf;
  // Each posting's transaction, numbered in order of first appearance.
  std::vector<uint32_t> transactionOf;
  uint32_t transactionCount = 0;
  // Made by OrdersOf when first asked.
  mutable std::once_flag ordersOnce;
  mutable std::unique_ptr<const ListingOrders> orders;
};

// Fills the distinct values and places of a snapshot whose postings are set.
void IndexPostings(PostingSnapshot& snapshot);

// The snapshot as the query language reads it.
query::Table TableOf(const PostingSnapshot& snapshot);

const ListingOrders& OrdersOf(const PostingSnapshot& snapshot);

// Calls visit(index) for the postings of a selection (indices in query
// order) in the order of the posting query with Desc(): dates descending,
// postings of one stored date in query order.
template <class Visit>
void ForEachDescending(const std::vector<Posting>& postings, std::span<const uint32_t> selection,
                       Visit visit) {
  auto sameDate = [&](size_t a, size_t b) {
    const Time& x = postings[selection[a]].Date;
    const Time& y = postings[selection[b]].Date;
    return x == y && x.offsetMinutes() == y.offsetMinutes();
  };
  for (size_t end = selection.size(); end > 0;) {
    size_t begin = end - 1;
    while (begin > 0 && sameDate(begin - 1, begin)) --begin;
    for (size_t k = begin; k < end; ++k) visit(size_t(selection[k]));
    end = begin;
  }
}

// The same for all the postings.
template <class Visit>
void ForEachDescending(const std::vector<Posting>& postings, Visit visit) {
  std::vector<uint32_t> all(postings.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  ForEachDescending(postings, all, visit);
}

// The postings of the snapshot whose account matches prefix + "%", in query
// order, found through the accounts without reading the postings.
std::vector<uint32_t> UnderPrefix(const PostingSnapshot& snapshot, std::string_view prefix);

// True when the account matches the SQL LIKE pattern prefix + "%": letters
// A to Z regardless of case, every other character only itself. The prefix
// holds no wildcard.
bool AccountLikePrefix(std::string_view account, std::string_view prefix);
// The same for `account like 'name'`, a name without wildcards.
bool AccountLikeEqual(std::string_view account, std::string_view name);

// Copies of the postings that hold, in order, in a list of exactly their
// number: a list grown by doubling holds its old and new buffer together at
// each step, and a selection of a long journal is tens of megabytes.
template <class Holds>
std::vector<Posting> CopiesOf(const std::vector<Posting>& postings, Holds holds) {
  std::vector<char> held(postings.size());
  size_t count = 0;
  for (size_t i = 0; i < postings.size(); ++i) count += (held[i] = char(holds(postings[i])));
  std::vector<Posting> out;
  out.reserve(count);
  for (size_t i = 0; i < postings.size(); ++i)
    if (held[i]) out.push_back(postings[i]);
  return out;
}

// Copies of the postings whose account matches prefix + "%", in order.
std::vector<Posting> SelectLikePrefix(const std::vector<Posting>& postings,
                                      std::string_view prefix);

// The selection of a posting query made of account LIKE conditions: the
// account matches prefix + "%" for one of the prefixes (joined with OR) and
// is none of the excluded names (`account not like 'Name'`, a name without
// wildcards). Further conditions of that query join with AND.
struct Selection {
  std::initializer_list<std::string_view> Prefixes;
  std::initializer_list<std::string_view> Excluded = {};
  // `commodity in (...)` when set; an empty list selects nothing.
  const std::vector<model::commodity::Commodity>* Commodities = nullptr;
  bool Credit = false;  // `amount > 0`
};

// Copies of the postings the selection holds, in order.
std::vector<Posting> Select(const std::vector<Posting>& postings, const Selection& selection);

}  // namespace movra::service
