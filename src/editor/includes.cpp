/*
 * Follows the include lines of a journal text through the files on disk, to refuse a text whose
 * includes loop or to build temporary copies of the journal that read a new text in place of one
 * file. Each line becomes a list of existing files, which an IncludeGraph remembers per path, so
 * that walks sharing it read no path twice. Files are compared by resolved path but opened by the
 * path that named them, since relative includes start from that path's folder.
 */
#include "editor/includes.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>
#include <system_error>

namespace movra::editor {
namespace {

namespace fs = std::filesystem;

// Includes that include each other end here, as in the programs.
constexpr int kDepth = 32;
// A folder of more files than this is not followed further.
constexpr size_t kMostFiles = 10000;

bool isPattern(std::string_view s) { return s.find_first_of("*?[{") != s.npos; }

// What a path stands for, however it is named (through links, with "..").
fs::path identity(const fs::path& path) {
  // The end of the path need not exist, so a file still to be written has an identity too.
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

// Gives f the line number from 1, the line without its newline, and whether a newline ended it,
// which a rewriter needs to reproduce the text exactly. A final newline starts no further line,
// and f cannot stop the loop.
template <class F>
void forEachLine(std::string_view text, F&& f) {
  uint64_t number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    f(++number, text.substr(at, end - at), end < text.size());
    at = end + 1;
  }
}

std::string_view trim(std::string_view s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == s.npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// The existing files that one line includes, read from the folder base.
std::vector<fs::path> filesOfLine(std::string_view line, const fs::path& base) {
  // One target can give two candidates: timedot:a.txt is tried whole and as a.txt. IncludedPaths
  // returns a plain path without looking for it, so the check below drops the readings that are no
  // regular file.
  std::vector<fs::path> files;
  for (std::string_view target : IncludeTargets(line))
    for (std::string_view path : IncludePaths(target))
      for (auto& file : IncludedPaths(base, path).Files) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec) &&
            std::find(files.begin(), files.end(), file) == files.end())
          files.push_back(std::move(file));
      }
  return files;
}

// A chain of includes from `from` that comes back to a file on it or
// reaches self (a file of the chain's identity), as named; none when
// there is no loop.
std::optional<std::vector<fs::path>> loopFrom(IncludeGraph& graph, const fs::path& from,
                                              const fs::path& self) {
  // Open marks a file on the current chain, Done one whose includes were followed without meeting
  // a loop. Reaching a Done file again is harmless: a may include b and c that both include d.
  enum Colour { Open, Done };
  std::map<fs::path, Colour> seen;
  std::vector<fs::path> chain;
  std::function<std::optional<std::vector<fs::path>>(const fs::path&)> visit =
      [&](const fs::path& file) -> std::optional<std::vector<fs::path>> {
    fs::path id = identity(file);
    chain.push_back(file);
    // Tested before the file's includes are read, so that the text self has on disk, which is to
    // be replaced, plays no part in the walk.
    if (!self.empty() && id == self) return chain;
    auto at = seen.find(id);
    if (at != seen.end()) {
      if (at->second == Done) {
        chain.pop_back();
        return std::nullopt;
      }
      // Back to a file on the chain: the loop is from there on.
      auto start = std::find_if(chain.begin(), chain.end() - 1,
                                [&](const fs::path& p) { return identity(p) == id; });
      // For the chain a, b, c, b this returns b, c, b, leaving out the way in.
      return std::vector<fs::path>(start, chain.end());
    }
    // The 33rd file of a chain is not opened. It gets no colour, so a shorter chain may still
    // enter it.
    if (chain.size() > size_t(kDepth)) {
      chain.pop_back();
      return std::nullopt;
    }
    seen[id] = Open;
    for (const auto& child : graph.Children(file))
      if (auto loop = visit(child)) return loop;
    seen[id] = Done;
    chain.pop_back();
    return std::nullopt;
  };
  return visit(from);
}

std::string shortName(const fs::path& path, const fs::path& dir) {
  std::error_code ec;
  fs::path relative = fs::relative(path, dir, ec);
  if (ec || relative.empty() || *relative.begin() == "..") return path.string();
  return relative.string();
}

}  // namespace

// The reference stays valid while further files are added, because a std::map does not move its
// entries. The recursive walks rely on this: they loop over one list while deeper calls insert
// others.
const std::vector<fs::path>& IncludeGraph::Children(const fs::path& file) {
  auto it = children_.find(file);
  if (it != children_.end()) return it->second;
  std::vector<fs::path> found;
  // Once the graph holds kMostFiles files, a further one is entered unread with an empty list.
  if (children_.size() < kMostFiles) {
    if (auto text = ReadRegular(file)) {
      forEachLine(*text, [&](uint64_t, std::string_view line, bool) {
        for (auto& f : filesOfLine(line, file.parent_path())) found.push_back(std::move(f));
      });
    }
  }
  return children_.emplace(file, std::move(found)).first->second;
}

// The text of a regular file (nothing for a folder, a pipe or a device,
// which reading could block on).
std::optional<std::string> ReadRegular(const fs::path& path) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once; fstat then judges the
  // opened file itself, not what the name leads to by then.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Set before the first read, so that an empty file gives an empty text and not nothing.
    text.emplace();
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text->append(buffer, size_t(n));
    }
  }
  ::close(fd);
  return text;
}

Included IncludedPaths(const fs::path& base, std::string_view target) {
  Included found;
  if (target.empty()) return found;
  std::string text(target);
  // With HOME=/h, ~/a becomes /h/a, while ~name/a is taken as a relative path.
  if (text == "~" || text.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (!home) return found;
    text = home + text.substr(1);
  }
  fs::path path(text);
  if (path.is_relative()) path = base / path;
  path = path.lexically_normal();
  if (!isPattern(path.string())) {
    found.Files.push_back(path);
    return found;
  }
  found.Pattern = path;
  glob_t matches{};
  // glob fails when nothing matches, which leaves Files empty beside the Pattern. Its own sorting
  // follows the locale, so it is turned off and the paths are sorted here.
  if (::glob(path.c_str(), GLOB_BRACE | GLOB_NOSORT, nullptr, &matches) == 0) {
    std::vector<fs::path> files(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
    std::sort(files.begin(), files.end());
    for (auto& file : files) found.Files.push_back(file.lexically_normal());
  }
  ::globfree(&matches);
  return found;
}

std::optional<Refusal> CheckIncludeLoops(std::string_view text, const fs::path& dir,
                                         const fs::path& self, IncludeGraph* shared) {
  fs::path base = fs::absolute(dir);
  fs::path selfId = self.empty() ? fs::path() : identity(fs::absolute(self));
  IncludeGraph own;
  IncludeGraph& graph = shared ? *shared : own;
  std::optional<Refusal> refusal;
  forEachLine(text, [&](uint64_t number, std::string_view line, bool) {
    if (refusal) return;
    for (const auto& file : filesOfLine(line, base)) {
      auto loop = loopFrom(graph, file, selfId);
      if (!loop) continue;
      std::string what =
          "line " + std::to_string(number) + ": \"" + std::string(trim(line)) + "\" ";
      // The chain ends at self or at a file already on it. With no self, selfId is empty and
      // equals no file's identity.
      bool back = identity(loop->back()) == selfId;
      if (back && loop->size() == 1) {
        what += "includes this file itself";
      } else {
        what += back ? "makes the files it reads include this file back ("
                     : "leads into files that include each other (";
        for (size_t i = 0; i < loop->size(); ++i)
          what += (i > 0 ? " -> " : "") + shortName((*loop)[i], base);
        what += ")";
      }
      refusal = Refusal{number, what + ": the journal program would read them without end"};
      return;
    }
  });
  return refusal;
}

Result<std::optional<JournalWith>> CopyJournalWith(const fs::path& journal, const fs::path& self,
                                                   std::string_view content, IncludeGraph* shared) {
  fs::path journalPath = fs::absolute(journal).lexically_normal();
  fs::path selfId = identity(fs::absolute(self));
  if (identity(journalPath) == selfId) return {};

  // Every file from which the journal's includes lead to self.
  IncludeGraph own;
  IncludeGraph& graph = shared ? *shared : own;
  std::map<fs::path, bool> leads;      // by identity
  std::map<fs::path, fs::path> named;  // identity → path as first reached
  std::function<bool(const fs::path&, int)> reaches = [&](const fs::path& file, int depth) {
    fs::path id = identity(file);
    if (id == selfId) return true;
    if (auto at = leads.find(id); at != leads.end()) return at->second;
    leads[id] = false;  // a loop on the way does not lead there
    named.emplace(id, file);
    bool found = false;
    // The call stands before || so that each child is visited even after one has led to self. If
    // the journal includes a and b and both include self, both need copies; stopping at a would
    // leave b reading the old file.
    if (depth < kDepth)
      for (const auto& child : graph.Children(file)) found = reaches(child, depth + 1) || found;
    leads[id] = found;
    return found;
  };
  if (!reaches(journalPath, 0)) return {};

  JournalWith with;
  std::map<fs::path, fs::path> copyOf;  // identity → the copy's path
  // Each copy sits in its original's folder, so relative includes that are kept still resolve. The
  // path is recorded before the move, which empties temp's own.
  auto copy = [&](const fs::path& original, std::string_view text) -> Status {
    auto temp = TemporaryFile::Create(original.parent_path());
    if (temp.error()) return Status::Fail(*temp.error(), ErrorCode::IO);
    MOVRA_TRY(temp.Write(text));
    copyOf[identity(original)] = temp.path();
    with.Names[temp.path().string()] = original.string();
    with.Copies.push_back(std::move(temp));
    return OK();
  };
  // The copies' paths are known once they exist: each is made first and
  // written afterwards.
  std::vector<std::pair<fs::path, fs::path>> ancestors;  // original, identity
  for (const auto& [id, lead] : leads)
    if (lead) ancestors.emplace_back(named[id], id);
  MOVRA_TRY(copy(fs::absolute(self), content));
  for (const auto& [original, id] : ancestors) MOVRA_TRY(copy(original, ""));

  for (const auto& ancestor : ancestors) {
    // Named, not bound: a lambda below reads it.
    const fs::path& original = ancestor.first;
    const fs::path& id = ancestor.second;
    auto text = ReadRegular(original);
    if (!text)
      return movra::Error(ErrorCode::IO, "read " + original.string() + ": not a readable file");
    std::string rewritten;
    // A line that leads to no copied file is kept as it stands. Another is spelled out: if
    // *.ledger matches /j/a.ledger and /j/b.ledger and only b has a copy, it becomes an include of
    // /j/a.ledger and one of b's copy.
    forEachLine(*text, [&](uint64_t, std::string_view line, bool newline) {
      auto files = filesOfLine(line, original.parent_path());
      bool towards = std::any_of(files.begin(), files.end(),
                                 [&](const fs::path& f) { return copyOf.count(identity(f)); });
      if (!towards) {
        rewritten.append(line);
      } else {
        // One line per file, in the order the line reads them.
        for (size_t i = 0; i < files.size(); ++i) {
          auto at = copyOf.find(identity(files[i]));
          if (i > 0) rewritten += '\n';
          rewritten += "include " + (at == copyOf.end() ? files[i] : at->second).string();
        }
      }
      if (newline) rewritten += '\n';
    });
    fs::path copyPath = copyOf[id];
    auto it = std::find_if(with.Copies.begin(), with.Copies.end(),
                           [&](const TemporaryFile& t) { return t.path() == copyPath; });
    MOVRA_TRY(it->Write(rewritten));
  }
  // The journal has a copy because it leads to self. The copies stay on disk only as long as the
  // caller keeps Copies.
  with.Journal = copyOf[identity(journalPath)];
  return std::optional<JournalWith>(std::move(with));
}

}  // namespace movra::editor
