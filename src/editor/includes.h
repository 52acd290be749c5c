// The files that a journal text reads through its include lines, followed
// on disk: for refusing a text that would make the accounting program read
// without end, and for checking the whole journal with a new text of one
// of its files before that file is written.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/guard.h"
#include "editor/temporary.h"
#include "utils/result.h"

namespace movra::editor {

// The text of a regular file (nothing for a folder, a pipe or a device,
// which reading could block on).
std::optional<std::string> ReadRegular(const std::filesystem::path& path);

// The files an include target names, read from the folder `base`: the path
// itself (whether it exists or not), or the files that a pattern in it
// matches now, in byte order, with the pattern as a path.
struct Included {
  std::vector<std::filesystem::path> Files;
  std::optional<std::filesystem::path> Pattern;
};
Included IncludedPaths(const std::filesystem::path& base, std::string_view target);

// The files that each file on disk includes, each read once: what the
// checks of one text share (by absolute path, as the checks name them).
class IncludeGraph {
 public:
  const std::vector<std::filesystem::path>& Children(const std::filesystem::path& file);

 private:
  std::map<std::filesystem::path, std::vector<std::filesystem::path>> children_;
};

// The first include line of `text`, which is to become the file `self`
// (empty for none) of the folder `dir`, that makes reading it loop: one
// that includes self, one whose files include self back, or one that leads
// into files on disk that include each other. The files on disk are read
// into `graph` (none: a graph of this check's own).
std::optional<Refusal> CheckIncludeLoops(std::string_view text, const std::filesystem::path& dir,
                                         const std::filesystem::path& self,
                                         IncludeGraph* graph = nullptr);

// The journal as it reads with `content` in place of the file `self`:
// temporary copies of self and of every file through which the journal
// includes it, each beside its original, the include lines that lead
// towards self naming the copies. None when the journal is self or does
// not read it. `Names` maps each copy's path to its original's, for
// messages. The files on disk are read as CheckIncludeLoops reads them.
struct JournalWith {
  std::vector<TemporaryFile> Copies;
  std::filesystem::path Journal;
  std::map<std::string, std::string> Names;
};
Result<std::optional<JournalWith>> CopyJournalWith(const std::filesystem::path& journal,
                                                   const std::filesystem::path& self,
                                                   std::string_view content,
                                                   IncludeGraph* graph = nullptr);

}  // namespace movra::editor
