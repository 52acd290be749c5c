/*
 * Numbers the distinct names and transactions of a snapshot, and from those numbers derives
 * selections and listing orders. IndexPostings has to run first, because TableOf, UnderPrefix and
 * OrdersOf read the places and transaction numbers it fills in. OrdersOf builds its result on the
 * first request and keeps it in the snapshot for later ones. SelectLikePrefix and Select need no
 * index: they test the text of each posting and return copies.
 */
#include "service/postings.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace movra::service {
namespace {

char foldASCII(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The distinct values of one field in byte order, and each posting's place
// among them when `of` is given.
template <class Field>
std::vector<std::string> distinct(const std::vector<Posting>& postings, Field field,
                                  std::vector<uint32_t>* of) {
  // The keys are views into the postings' own strings, which must stay unchanged until the places
  // are written. Only the distinct values are copied out.
  std::unordered_map<std::string_view, uint32_t> seen;
  for (const auto& p : postings) seen.try_emplace(field(p), 0);
  std::vector<std::string> values;
  values.reserve(seen.size());
  for (const auto& [value, place] : seen) values.emplace_back(value);
  std::sort(values.begin(), values.end());
  if (of) {
    // The map's values become ranks only after the sort. Names met as B, A, B give the values A, B
    // and the places 1, 0, 1.
    for (uint32_t i = 0; i < values.size(); ++i) seen[values[i]] = i;
    of->reserve(postings.size());
    for (const auto& p : postings) of->push_back(seen[field(p)]);
  }
  return values;
}

}  // namespace

// The place lists are appended to, not cleared, so this runs once on a snapshot whose lists are
// still empty.
void IndexPostings(PostingSnapshot& s) {
  s.accounts = distinct(
      s.postings, [](const Posting& p) -> std::string_view { return p.Account; }, &s.accountOf);
  s.payees = distinct(
      s.postings, [](const Posting& p) -> std::string_view { return p.Payee; }, &s.payeeOf);
  s.commodities = distinct(
      s.postings, [](const Posting& p) -> std::string_view { return p.Commodity; }, &s.commodityOf);
  s.notes = distinct(
      s.postings, [](const Posting& p) -> std::string_view { return p.Note; }, &s.noteOf);
  std::unordered_map<std::string_view, uint32_t> transactions;
  s.transactionOf.reserve(s.postings.size());
  // The map's size is taken before the insertion, so a new ID gets the next free number and a
  // known ID keeps its own: IDs x, y, x give 0, 1, 0 and a count of 2.
  for (const auto& p : s.postings)
    s.transactionOf.push_back(
        transactions.try_emplace(p.TransactionID, uint32_t(transactions.size())).first->second);
  s.transactionCount = uint32_t(transactions.size());
}

query::Table TableOf(const PostingSnapshot& s) {
  return {s.postings,
          {s.accounts, s.accountOf},
          {s.payees, s.payeeOf},
          {s.commodities, s.commodityOf},
          {s.notes, s.noteOf}};
}

// Concurrent first callers wait until one of them has built the orders, and later calls only read
// them. The reference stays valid as long as the snapshot does.
const ListingOrders& OrdersOf(const PostingSnapshot& s) {
  std::call_once(s.ordersOnce, [&] {
    auto orders = std::make_unique<ListingOrders>();
    orders->descending.reserve(s.postings.size());
    ForEachDescending(s.postings, [&](size_t i) { orders->descending.push_back(uint32_t(i)); });
    constexpr uint32_t none = UINT32_MAX;
    // Transactions numbered by first appearance in Desc() order, with their
    // first posting and their number of postings.
    std::vector<uint32_t> slotOf(s.transactionCount, none);
    std::vector<uint32_t> first, count;
    // A slot is a transaction's number in this walk, unlike its number in transactionOf, which
    // follows query order. The first posting met supplies the date the transaction is listed
    // under.
    for (uint32_t i : orders->descending) {
      uint32_t& slot = slotOf[s.transactionOf[i]];
      if (slot == none) {
        slot = uint32_t(first.size());
        first.push_back(i);
        count.push_back(0);
      }
      ++count[slot];
    }
    std::vector<uint32_t> order(first.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    // Different slots have different transaction IDs, so the ID settles every tie on the date and
    // the result does not depend on the sort's stability.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const Posting& pa = s.postings[first[a]];
      const Posting& pb = s.postings[first[b]];
      if (pa.Date != pb.Date) return pb.Date < pa.Date;
      return pb.TransactionID < pa.TransactionID;
    });
    // Where each transaction's postings go.
    std::vector<uint32_t> next(first.size()), placeOfSlot(first.size());
    orders->starts.reserve(order.size() + 1);
    // Running totals of the counts: transactions of 2 and 3 postings give starts 0, 2, 5. The last
    // entry is the total, so the k-th transaction's end can be read without a special case.
    for (uint32_t k = 0; k < order.size(); ++k) {
      placeOfSlot[order[k]] = k;
      next[order[k]] = orders->starts.back();
      orders->starts.push_back(orders->starts.back() + count[order[k]]);
    }
    orders->postings.resize(orders->starts.back());
    // Each posting goes to the next free place of its transaction. Walking in descending order is
    // what leaves every transaction's postings in that order too.
    for (uint32_t i : orders->descending) orders->postings[next[slotOf[s.transactionOf[i]]]++] = i;
    orders->placeOf.resize(s.transactionCount, none);
    for (uint32_t t = 0; t < s.transactionCount; ++t)
      if (slotOf[t] != none) orders->placeOf[t] = placeOfSlot[slotOf[t]];
    s.orders = std::move(orders);
  });
  return *s.orders;
}

std::vector<uint32_t> UnderPrefix(const PostingSnapshot& snapshot, std::string_view prefix) {
  // The text is compared once per distinct account; the postings then need only a lookup by
  // number.
  std::vector<char> under(snapshot.accounts.size());
  for (size_t a = 0; a < under.size(); ++a)
    under[a] = AccountLikePrefix(snapshot.accounts[a], prefix);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < snapshot.accountOf.size(); ++i)
    if (under[snapshot.accountOf[i]]) out.push_back(i);
  return out;
}

// An empty prefix matches every account, and an account shorter than the prefix matches none.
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
  return CopiesOf(postings, [&](const Posting& p) { return AccountLikePrefix(p.Account, prefix); });
}

std::vector<Posting> Select(const std::vector<Posting>& postings, const Selection& selection) {
  auto holds = [&](const Posting& p) {
    // Written as a negated comparison so that a NaN amount is turned away along with zero and
    // negative ones.
    if (selection.Credit && !(p.Amount > 0)) return false;
    if (selection.Commodities &&
        std::none_of(selection.Commodities->begin(), selection.Commodities->end(),
                     [&](const model::commodity::Commodity& c) { return c.Name == p.Commodity; }))
      return false;
    // At least one prefix must match, so a selection without prefixes holds nothing, whereas an
    // empty Excluded list rules nothing out.
    if (std::none_of(selection.Prefixes.begin(), selection.Prefixes.end(),
                     [&](std::string_view prefix) { return AccountLikePrefix(p.Account, prefix); }))
      return false;
    return std::none_of(selection.Excluded.begin(), selection.Excluded.end(),
                        [&](std::string_view name) { return AccountLikeEqual(p.Account, name); });
  };
  return CopiesOf(postings, holds);
}

}  // namespace movra::service
