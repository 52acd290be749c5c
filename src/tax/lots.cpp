/*
 * Matches sales against the oldest open purchases and keeps the rest.
 */
#include "tax/lots.h"

namespace movra::tax {

void Lots::Add(const Posting& posting, const OnMatch& onMatch) {
  if (posting.Quantity > 0) {
    open_.push_back(posting);
    return;
  }
  double remaining = -posting.Quantity;
  while (remaining > 0 && !open_.empty()) {
    Posting& lot = open_.front();
    if (remaining < lot.Quantity) {
      if (onMatch) onMatch(lot, remaining);
      double quantity = lot.Quantity - remaining;
      // Needs the old Quantity, so it comes first: selling 4 of 10 units costing 500 leaves 6 * 50
      // = 300.
      lot.Amount = quantity * (lot.Amount / lot.Quantity);
      lot.Quantity = quantity;
      return;
    }
    if (onMatch) onMatch(lot, lot.Quantity);
    remaining -= lot.Quantity;
    open_.pop_front();
  }
}

}  // namespace movra::tax
