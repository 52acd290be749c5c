#include "editor/guard.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace movra::editor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSpace = " \t\r\v\f";

std::string_view trim(std::string_view s) {
  size_t begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
}

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) == y;
         });
}

// A line read the way the programs read a directive: ledger takes a leading
// "!" or "@" as an older spelling, and both split the word at any white
// space. Indented lines belong to a transaction or a directive above them.
struct Directive {
  bool indented = false;
  bool option = false;
  std::string_view word, rest;
};

Directive readDirective(std::string_view line) {
  Directive d;
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    d.indented = true;
    return d;
  }
  size_t start = line.find_first_not_of("!@\r\v\f");
  if (start == std::string_view::npos) return d;
  line.remove_prefix(start);
  // ledger reads a line that begins with "-" as `--name value`, whatever
  // the second character is.
  d.option = line[0] == '-';
  size_t end = std::min(line.find_first_of(kSpace), line.size());
  d.word = line.substr(0, end);
  d.rest = trim(line.substr(end));
  return d;
}

// Whether `path` (absolute) and whatever its symbolic links lead to stay
// inside `folder` (canonical).
bool within(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto [f, r] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
  return f == folder.end();
}

// Why including `target` reads something outside `folder`; nothing when it
// does not. ledger expands a pattern in the last name of the path, hledger
// in every name and with "**" across folders.
std::optional<std::string> leaves(std::string_view target, const fs::path& folder) {
  if (target.empty()) return std::nullopt;
  if (target[0] == '~') return "reads a file in a home folder";
  auto isPattern = [](std::string_view s) { return s.find_first_of("*?[{") != s.npos; };
  size_t slash = target.rfind('/');
  std::string_view dirs = slash == target.npos ? std::string_view() : target.substr(0, slash);
  std::string_view last = slash == target.npos ? target : target.substr(slash + 1);
  if (isPattern(dirs) || last.find("**") != last.npos)
    return "has a pattern that reaches into other folders";

  fs::path path(target);
  if (path.is_relative()) path = folder / path;
  if (!within(folder, path.parent_path()) || (!isPattern(last) && !within(folder, path)))
    return "reads a file outside the journal's folder";
  if (!isPattern(last)) return std::nullopt;
  // Every file the pattern might match must stay inside; which ones it
  // does match is the program's business. Neither program reads a folder
  // that a pattern matches.
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory() && !within(folder, it->path()))
      return "matches \"" + it->path().filename().string() +
             "\", which leads outside the journal's folder";
  return std::nullopt;
}

template <class F>
void forEachLine(std::string_view text, F&& f) {
  uint64_t number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    if (!f(++number, text.substr(at, end - at))) return;
    at = end + 1;
  }
}

std::string at(uint64_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

std::vector<std::string_view> IncludePaths(std::string_view target) {
  std::vector<std::string_view> paths{target};
  size_t colon = target.find(':');
  if (colon != target.npos && colon > 0 &&
      std::all_of(target.begin(), target.begin() + long(colon),
                  [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
    paths.push_back(target.substr(colon + 1));
  return paths;
}

std::vector<std::string_view> IncludeTargets(std::string_view text) {
  std::vector<std::string_view> targets;
  forEachLine(text, [&](uint64_t, std::string_view line) {
    Directive d = readDirective(line);
    if (!d.indented && sameWord(d.word, "include") && !d.rest.empty()) targets.push_back(d.rest);
    return true;
  });
  return targets;
}

bool StaysInside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  return !ec && within(base, fs::absolute(path, ec));
}

std::optional<Refusal> CheckJournalText(std::string_view text, const fs::path& folder,
                                        std::string_view saved) {
  constexpr std::string_view kBOM = "\xEF\xBB\xBF";
  if (text.substr(0, kBOM.size()) == kBOM) text.remove_prefix(kBOM.size());
  std::unordered_set<std::string_view> kept;
  forEachLine(saved, [&](uint64_t, std::string_view line) {
    if (sameWord(readDirective(line).word, "include")) kept.insert(trim(line));
    return true;
  });
  std::error_code ec;
  fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);

  std::optional<Refusal> refusal;
  forEachLine(text, [&](uint64_t number, std::string_view line) {
    auto refuse = [&](const std::string& why) {
      refusal = Refusal{number, at(number, why)};
      return false;
    };
    // ledger ends a directive's word at a NUL: "python\0x" is python.
    if (line.find('\0') != line.npos) return refuse("the text holds a NUL character");
    Directive d = readDirective(line);
    if (d.indented || d.word.empty()) return true;
    if (d.option)
      return refuse("\"" + std::string(d.word) +
                    "\": option lines can make the accounting program read and write files or "
                    "run code; the editor does not accept them");
    for (std::string_view code : {"python", "import"})
      if (sameWord(d.word, code))
        return refuse("\"" + std::string(code) + "\" runs code; the editor does not accept it");
    if (!sameWord(d.word, "include") || kept.count(trim(line))) return true;

    std::optional<std::string> why;
    for (std::string_view path : IncludePaths(d.rest))
      if (!why) why = leaves(path, base);
    if (why) return refuse("\"" + std::string(trim(line)) + "\" " + *why);
    return true;
  });
  return refusal;
}

}  // namespace movra::editor
