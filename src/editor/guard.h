// The check that journal text from a request passes before `ledger` or
// `hledger` reads it. Both programs do more than read a journal: ledger runs
// Python (the `python` and `import` directives, and option lines such as
// `--import` or `--output` that set any of its options), and both include
// files by absolute path, by `..`, through symbolic links and by patterns.
// The editor's text may do none of that outside the journal's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra::editor {

struct Refusal {
  uint64_t line = 0;
  std::string message;  // names the line: "line 3: ..."
};

// The first line of `text` that runs code, sets a program option, holds a
// NUL character, or includes a file that lies outside `folder` (or leaves it
// through a symbolic link). An include line that `saved` (the text of the
// file on disk that the request replaces; empty when there is none) holds
// as well may stay, so that a user's own layout keeps working.
std::optional<Refusal> CheckJournalText(std::string_view text, const std::filesystem::path& folder,
                                        std::string_view saved = {});

// The file names of the include lines of text, as written.
std::vector<std::string_view> IncludeTargets(std::string_view text);

// The paths that an include target may name: hledger reads "fmt:path" as
// the path read with the reader fmt, ledger reads the whole text as the
// path; each must be taken into account.
std::vector<std::string_view> IncludePaths(std::string_view target);

// Whether path, and wherever its symbolic links lead, lies inside folder
// (both may be relative to the working directory).
bool StaysInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace movra::editor
