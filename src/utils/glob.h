// The glob patterns of account names in the configuration.
#pragma once

#include <optional>
#include <string_view>

namespace movra::utils {

// Whole-name, case-sensitive glob match: `*` any run without '/', `?` one
// character other than '/', `[...]` a non-empty set of characters and lo-hi
// ranges (`^` first negates), a backslash quotes the next character. A
// malformed pattern gives std::nullopt.
std::optional<bool> MatchGlob(std::string_view pattern, std::string_view name);

}  // namespace movra::utils
