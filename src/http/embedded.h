// Files compiled into the executable: the front end's build under "static/"
// and the built-in import templates under "templates/". The table itself is
// generated at build time (tools/embed).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace movra::http::embedded {

struct File {
  std::string_view path;  // e.g. "static/_app/immutable/main-1a2b3c.js"
  std::string_view data;
  std::string_view etag;  // a quoted strong validator derived from the content
  int64_t mtime = 0;      // seconds since the epoch
  // The data compressed at build time, for text files where that pays;
  // empty otherwise.
  std::string_view gzip;
  std::string_view brotli;
};

// Every embedded file, sorted by path in byte order.
std::span<const File> Files();

// The file at exactly this path, or nullptr.
const File* Find(std::string_view path);

}  // namespace movra::http::embedded
