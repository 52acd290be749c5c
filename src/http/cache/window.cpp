/*
 * Starts from the UTC day around now and narrows it to the nearest price dates on either side.
 */
#include "http/cache/window.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "service/price.h"

namespace movra::http::cache {

Window ClockWindow(const service::PriceCache& prices, const Time& now) {
  using std::chrono::days;
  auto day = std::chrono::floor<days>(now.instant());
  Window w{Time(Time::Instant(day)), Time(Time::Instant(day + days(1)))};
  for (const auto& [name, tree] : prices.pricesTree) {
    const auto& all = tree.Ascending();
    // Needs prices in ascending order. With prices at 09:00 and 15:00 and now at 10:00, the window
    // becomes 09:00 to 15:00.
    auto later = std::upper_bound(all.begin(), all.end(), now,
                                  [](const Time& t, const Price& p) { return t < p.Date; });
    if (later != all.end()) w.Until = std::min(w.Until, later->Date);
    if (later != all.begin()) w.From = std::max(w.From, std::prev(later)->Date);
  }
  return w;
}

}  // namespace movra::http::cache
