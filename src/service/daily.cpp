/*
 * Values postings through running totals: Add folds each posting into a holding or into the fixed
 * sum atCost_, and Value moves every holding's price position to the day and sums up.
 */
#include "service/daily.h"

#include <algorithm>

#include "log/log.h"

namespace movra::service {

void DailyValuation::Add(const Posting& posting) {
  if (posting.Commodity == cache_->currency) {
    atCost_ += posting.Amount;
    return;
  }
  auto it = holdingOf_.find(posting.Commodity);
  if (it == holdingOf_.end()) {
    const PriceTree* tree = cache_->Find(posting.Commodity);
    if (!tree) {
      log::Info("Not found " + RecordText(posting));
      atCost_ += posting.Amount;
      return;
    }
    // The map stores an index, which stays valid when holdings_ grows; it is taken before the
    // push_back and so names the new slot.
    it = holdingOf_.emplace(posting.Commodity, holdings_.size()).first;
    holdings_.push_back({&tree->Ascending()});
  }
  Holding& h = holdings_[it->second];
  h.quantity += posting.Quantity;
  h.amount += posting.Amount;
}

double DailyValuation::Value(const Time& day) {
  bool back = day < lastDay_;
  lastDay_ = day;
  double value = atCost_;
  for (Holding& h : holdings_) {
    const std::vector<Price>& prices = *h.prices;
    // The scan below only moves forward, so an earlier day needs a fresh search.
    if (back) {
      h.next = size_t(std::upper_bound(prices.begin(), prices.end(), day,
                                       [](const Time& d, const Price& p) { return d < p.Date; }) -
                      prices.begin());
    } else {
      while (h.next < prices.size() && prices[h.next].Date <= day) ++h.next;
    }
    // The latest price on or before the day decides, also when it is 0.
    double unit = h.next > 0 ? prices[h.next - 1].Value : 0;
    value += unit != 0 ? unit * h.quantity : h.amount;
  }
  return value;
}

}  // namespace movra::service
