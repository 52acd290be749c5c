// A selection list on the terminal with incremental search, as the scheme
// searches use it: the label, ten rows at a time, search mode from the start.
//
// Keys: typing filters; Backspace (and Ctrl-U for the whole text) edits the
// search; Up/Down (Ctrl-P/Ctrl-N) move; Left/Right (Ctrl-B/Ctrl-F, Page
// Up/Down) move a page; "/" toggles search mode; Enter chooses; Ctrl-C ends
// with the error "^C" and Ctrl-D or the end of input with "^D".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace movra::terminal {

inline constexpr const char* kInterrupt = "^C";
inline constexpr const char* kEndOfInput = "^D";

// Whether the item passes the typed search text: the item in lower case
// without blanks must contain every non-empty word of the text.
bool Matches(std::string_view input, std::string_view item);

// Runs the list on a terminal (raw mode while it runs, restored on every way
// out) and returns the chosen item, or the error text.
Result<std::string> Select(int inFd, int outFd, const std::string& label,
                           const std::vector<std::string>& items, size_t rows = 10);

// Select on standard input and output.
Result<std::string> Prompt(const std::string& label, const std::vector<std::string>& items);

}  // namespace movra::terminal
