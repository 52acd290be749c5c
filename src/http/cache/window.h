// How long a kept answer holds on the clock.
#pragma once

#include "utils/time.h"

namespace movra::service {
struct PriceCache;
}

namespace movra::http::cache {

// The stretch of time around an instant in which every report answers as
// it does at that instant. Reports read the clock through the calendar day
// (UTC) and through comparisons with stored instants: journal dates, which
// are midnights, and price times, which can be any time of day. Within the
// open interval (From, Until) neither kind of boundary is crossed.
struct Window {
  Time From, Until;
  bool Holds(const Time& t) const { return From < t && t < Until; }
};
Window ClockWindow(const service::PriceCache& prices, const Time& now);

}  // namespace movra::http::cache
