// The account glob matcher; the pattern comes from the configuration. The
// input is the pattern, a NUL, and the account name.
#include <algorithm>

#include "accounting/accounting.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = movra::fuzz::Text(data, size);
  auto cut = std::min(text.find('\0'), text.size());
  auto pattern = text.substr(0, cut);
  auto name = cut < text.size() ? text.substr(cut + 1) : text.substr(0, 0);
  auto matched = movra::accounting::MatchGlob(pattern, name);
  // A well-formed pattern without special characters matches only itself.
  if (matched && pattern.find_first_of("*?[\\") == pattern.npos && *matched != (pattern == name))
    __builtin_trap();
  return 0;
}
