#include "utils/glob.h"

#include <string>

namespace movra::utils {
namespace {

// Glob matching in the shell's manner: a pattern is a sequence of chunks,
// each optionally led by stars; a chunk is matched at the leftmost place the
// stars can reach. Every path through the matcher reads the whole pattern,
// so a malformed one is reported whatever the name.
struct BadPattern {};

// One code point of UTF-8 text; an invalid byte counts as one character.
char32_t decodeRune(std::string_view s, size_t& width) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  width = 1;
  if (c < 0x80) return c;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || c >= 0xF8 || s.size() < n) return 0xFFFD;
  char32_t r = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
    r = (r << 6) | (b(i) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (r < kMin[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 0xFFFD;
  width = n;
  return r;
}

// Splits off the leading stars and the chunk up to the next star outside a
// bracket set.
void scanChunk(std::string_view& pattern, bool& star, std::string_view& chunk) {
  star = false;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    star = true;
  }
  bool inSet = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size()) ++i;
    } else if (c == '[') {
      inSet = true;
    } else if (c == ']') {
      inSet = false;
    } else if (c == '*' && !inSet) {
      break;
    }
  }
  chunk = pattern.substr(0, i);
  pattern.remove_prefix(i);
}

// One character of a bracket set, escapes resolved.
char32_t setChar(std::string_view& chunk) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') throw BadPattern{};
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) throw BadPattern{};
  }
  size_t width;
  char32_t r = decodeRune(chunk, width);
  if (r == 0xFFFD && width == 1) throw BadPattern{};
  chunk.remove_prefix(width);
  if (chunk.empty()) throw BadPattern{};
  return r;
}

// Matches the chunk at the start of s; on success s becomes the rest.
bool matchChunk(std::string_view chunk, std::string_view& s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    char c = chunk[0];
    if (c == '[') {
      char32_t r = 0;
      if (!failed) {
        size_t width;
        r = decodeRune(s, width);
        s.remove_prefix(width);
      }
      chunk.remove_prefix(1);
      bool negated = !chunk.empty() && chunk[0] == '^';
      if (negated) chunk.remove_prefix(1);
      bool match = false;
      for (int ranges = 0;; ++ranges) {
        if (!chunk.empty() && chunk[0] == ']' && ranges > 0) {
          chunk.remove_prefix(1);
          break;
        }
        char32_t lo = setChar(chunk), hi = lo;
        if (chunk[0] == '-') {
          chunk.remove_prefix(1);
          hi = setChar(chunk);
        }
        if (lo <= r && r <= hi) match = true;
      }
      if (match == negated) failed = true;
    } else if (c == '?') {
      if (!failed) {
        if (s[0] == '/') failed = true;
        size_t width;
        decodeRune(s, width);
        s.remove_prefix(width);
      }
      chunk.remove_prefix(1);
    } else {
      if (c == '\\') {
        chunk.remove_prefix(1);
        if (chunk.empty()) throw BadPattern{};
      }
      if (!failed) {
        if (chunk[0] != s[0]) failed = true;
        s.remove_prefix(1);
      }
      chunk.remove_prefix(1);
    }
  }
  return !failed;
}

bool globMatch(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    bool star;
    std::string_view chunk;
    scanChunk(pattern, star, chunk);
    if (star && chunk.empty()) return name.find('/') == std::string_view::npos;
    std::string_view rest = name;
    // The last chunk must use up the name; an earlier one may leave a rest.
    if (matchChunk(chunk, rest) && (rest.empty() || !pattern.empty())) {
      name = rest;
      continue;
    }
    bool found = false;
    if (star) {
      for (size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
        rest = name.substr(i + 1);
        if (matchChunk(chunk, rest)) {
          if (pattern.empty() && !rest.empty()) continue;
          name = rest;
          found = true;
          break;
        }
      }
    }
    if (found) continue;
    while (!pattern.empty()) {
      scanChunk(pattern, star, chunk);
      std::string_view none;
      matchChunk(chunk, none);
    }
    return false;
  }
  return name.empty();
}

}  // namespace

std::optional<bool> MatchGlob(std::string_view pattern, std::string_view name) {
  try {
    return globMatch(pattern, name);
  } catch (const BadPattern&) {
    return std::nullopt;
  }
}

}  // namespace movra::utils
