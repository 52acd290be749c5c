// The configuration reader: any YAML text either gives a configuration or
// is refused with movra's error.
#include "config/config.h"

#include <string>

#include "fuzz.h"
#include "utils/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto config = movra::config::Config::FromString(std::string(movra::fuzz::Text(data, size)));
    (void)config.JournalPath();
    (void)config.LedgerCli();
    for (const auto& c : config.Commodities())
      if (c.Type) (void)movra::config::Name(*c.Type);
  } catch (const movra::Error&) {
  }
  return 0;
}
