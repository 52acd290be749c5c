// First-in first-out lots: the one matching of reductions with the oldest
// open purchases, which FIFO and CostBalance, the Schedule AL and the
// capital-gains and harvest reports all use.
#pragma once

#include <deque>

namespace movra::accounting {

// Lot is any record with the members Quantity and Amount (a Posting, or a
// smaller record of the two alone).
template <class Lot>
class Lots {
 public:
  // The default currency is matched by Amount: a positive amount opens a
  // lot, any other uses up the oldest lots' amounts (their quantities stay).
  void AddByAmount(const Lot& posting) {
    if (posting.Amount > 0) {
      open_.push_back(posting);
      return;
    }
    double r = -posting.Amount;
    while (r > 0 && !open_.empty()) {
      Lot& first = open_.front();
      if (first.Amount > r) {
        first.Amount -= r;
        r = 0;
      } else {
        r -= first.Amount;
        open_.pop_front();
      }
    }
  }

  // Anything else by Quantity: a positive quantity opens a lot, any other
  // sells its negated quantity from the oldest lots, a partly sold lot
  // keeping its unit price. onMatch(lot as it stood, units taken) is called
  // once per lot a sale uses; units sold beyond the open lots are not
  // matched.
  template <class OnMatch>
  void AddByQuantity(const Lot& posting, OnMatch&& onMatch) {
    if (posting.Quantity > 0) {
      open_.push_back(posting);
      return;
    }
    double r = -posting.Quantity;
    while (r > 0 && !open_.empty()) {
      Lot& first = open_.front();
      if (first.Quantity > r) {
        onMatch(static_cast<const Lot&>(first), r);
        double unitPrice = first.Amount / first.Quantity;
        first.Quantity -= r;
        first.Amount = first.Quantity * unitPrice;
        r = 0;
      } else {
        onMatch(static_cast<const Lot&>(first), first.Quantity);
        r -= first.Quantity;
        open_.pop_front();
      }
    }
  }
  void AddByQuantity(const Lot& posting) {
    AddByQuantity(posting, [](const Lot&, double) {});
  }

  void Add(const Lot& posting, bool byAmount) {
    if (byAmount) {
      AddByAmount(posting);
    } else {
      AddByQuantity(posting);
    }
  }

  // Oldest first; each with its remaining quantity and cost.
  const std::deque<Lot>& Open() const { return open_; }

 private:
  std::deque<Lot> open_;
};

}  // namespace movra::accounting
