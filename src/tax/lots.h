// First-in first-out lots of units, as the capital-gains and harvest reports
// match them: a posting with a positive quantity is a purchase, every other
// posting sells its negated quantity from the oldest lots. Units sold beyond
// the open lots are not matched.
#pragma once

#include <deque>
#include <functional>

#include "model/posting/posting.h"

namespace movra::tax {

class Lots {
 public:
  // Called once per lot a sale uses, with the lot as it stood before the
  // sale and the units taken from it.
  using OnMatch = std::function<void(const Posting& lot, double units)>;

  void Add(const Posting& posting, const OnMatch& onMatch = nullptr);

  // Oldest first; each with its remaining units and cost.
  const std::deque<Posting>& Open() const { return open_; }

 private:
  std::deque<Posting> open_;
};

}  // namespace movra::tax
