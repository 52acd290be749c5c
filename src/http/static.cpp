/*
 * Serves files compiled into the program over HTTP: a request path is looked up in a path-sorted
 * table, a stored form (brotli, gzip or plain) is picked, and validators, caching headers and
 * conditional answers are set around it. A server on an address other than the default first
 * builds rewritten copies of its HTML files, and lookups through its Frontend try those before the
 * table. Folders exist only as path prefixes, so folder checks and listings are searches in the
 * same sorted table. Range handling is split: one function checks and merges the request's ranges,
 * while the send path leaves the status unset for the server to fill in.
 */
#include "http/static.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "http/embedded.h"
#include "http/encoding.h"
#include "http/gzip.h"

namespace movra::http {
namespace embedded {

// Binary search, so Files() must be sorted by path in plain byte order; an unsorted table would
// make present files look missing.
const File* Find(std::string_view path) {
  auto files = Files();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const File& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

}  // namespace embedded

namespace {

// The extension is matched case-sensitively and without its dot.
std::string_view contentType(std::string_view path) {
  static const std::map<std::string_view, std::string_view> types = {
      {"css", "text/css; charset=utf-8"},
      {"gif", "image/gif"},
      {"handlebars", "text/plain; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"js", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"otf", "font/otf"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
  };
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "static/v1.2/LICENSE" has no extension and
  // gets the general binary type.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  auto it = types.find(path.substr(dot + 1));
  return it == types.end() ? "application/octet-stream" : it->second;
}

std::string httpDate(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

// -1 when the text is no HTTP date.
int64_t parseHTTPDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // The format must use up the whole text; anything left after "GMT" makes the date invalid.
  if (!end || *end) return -1;
  // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
  return static_cast<int64_t>(timegm(&tm));
}

// If-None-Match decides alone when present, even if it fails to match; the date is looked at only
// without it. The etag passed must be that of the form being sent, not the plain file's.
bool notModified(const Request& req, const embedded::File& file, std::string_view etag) {
  if (req.has_header("If-None-Match"))
    return ETagMatches(req.get_header_value("If-None-Match"), etag);
  if (req.has_header("If-Modified-Since")) {
    int64_t since = parseHTTPDate(req.get_header_value("If-Modified-Since"));
    // An unreadable date gives -1 and so counts as modified, which sends the file.
    return since >= 0 && file.mtime <= since;
  }
  return false;
}

// The query part of the request target, with its "?", to carry over redirects.
std::string query(const Request& req) {
  size_t q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q);
}

void redirect(const Request& req, Response& res, const std::string& path) {
  res.set_redirect(path + query(req), 301);
}

// Immediate entries of a folder ("static/x/"), sub-folders with a final slash.
std::vector<std::string> listFolder(std::string_view folder) {
  std::vector<std::string> names;
  auto files = embedded::Files();
  auto it =
      std::lower_bound(files.begin(), files.end(), folder,
                       [](const embedded::File& f, std::string_view p) { return f.path < p; });
  // In sorted order everything below one sub-folder is adjacent, so comparing with the last name
  // is enough to drop duplicates. For "static/x/", the files "static/x/a/1", "static/x/a/2" and
  // "static/x/b.js" give "a/" and "b.js".
  for (; it != files.end() && it->path.starts_with(folder); ++it) {
    std::string_view rest = it->path.substr(folder.size());
    size_t slash = rest.find('/');
    std::string name(slash == std::string_view::npos ? rest : rest.substr(0, slash + 1));
    if (names.empty() || names.back() != name) names.push_back(std::move(name));
  }
  return names;
}

// The folder must come with its final slash: without it "static/x" would also match a file
// "static/xy.js". The first path not below the prefix is the only candidate, so one search settles
// it.
bool isFolder(std::string_view folder) {
  auto files = embedded::Files();
  auto it =
      std::lower_bound(files.begin(), files.end(), folder,
                       [](const embedded::File& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path.starts_with(folder);
}

// Quotes are escaped too, because listing() puts the result inside an href attribute as well as in
// text.
std::string escapeHTML(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string listing(const std::vector<std::string>& names) {
  std::string html =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const auto& name : names) {
    std::string escaped = escapeHTML(name);
    // The links are relative, so they resolve only when the page's own URL ends in a slash;
    // ServeStatic lists a folder only under such a path.
    html += "<a href=\"" + escaped + "\">" + escaped + "</a>\n";
  }
  return html + "</pre>\n";
}

// The form of a file an answer carries: the file itself or a copy compressed
// at build time, with the validator of that form.
struct Form {
  std::string_view body;
  // Null means the file's plain bytes, sent without Content-Encoding.
  const char* coding = nullptr;
  std::string etag;
};

// Brotli is preferred to gzip when the client accepts both, and a form the file doesn't have is
// passed over.
Form chooseForm(const Request& req, const embedded::File& file) {
  auto coded = [&](std::string_view body, const char* coding) {
    std::string etag(file.etag);
    // The suffix goes before the closing quote: "abc" in its quotes becomes "abc-br" in its
    // quotes. The etag must therefore be non-empty and end with a quote.
    etag.insert(etag.size() - 1, std::string("-") + coding);
    return Form{body, coding, etag};
  };
  // Ranges count in the bytes of the file itself.
  if (!req.has_header("Range")) {
    if (!file.brotli.empty() && Accepts(req, "br")) return coded(file.brotli, "br");
    if (!file.gzip.empty() && Accepts(req, "gzip")) return coded(file.gzip, "gzip");
  }
  return {file.data, nullptr, std::string(file.etag)};
}

// Build output under this folder carries its content's hash in its name.
constexpr std::string_view kImmutable = "static/_app/immutable/";

// Must equal, byte for byte, the address found in the built HTML; otherwise Frontend::For finds
// nothing to rewrite.
constexpr std::string_view kDefaultAssets = "http://127.0.0.1:7500/static";

void sendFile(const Request& req, Response& res, const embedded::File& file) {
  Form form = chooseForm(req, file);
  // The validators and caching headers are set before the 304 check, so that a 304 carries them as
  // well.
  res.set_header("ETag", form.etag);
  res.set_header("Last-Modified", httpDate(file.mtime));
  res.set_header("Accept-Ranges", "bytes");
  // Depends on which forms exist, not on the one chosen: a cache must also know that a plain
  // answer could have been a compressed one.
  if (!file.gzip.empty() || !file.brotli.empty()) res.set_header("Vary", "Accept-Encoding");
  if (file.path.starts_with(kImmutable))
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
  if (notModified(req, file, form.etag)) {
    res.status = 304;
    return;
  }
  if (form.coding) res.set_header("Content-Encoding", form.coding);
  // The status stays unset so that the server answers 206 with the requested
  // ranges when the request has a Range header, 200 otherwise.
  res.set_content(form.body.data(), form.body.size(), std::string(contentType(file.path)));
}

void notFound(Response& res) {
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

}  // namespace

// An HTML file with the default address of the code made relative to the
// page, compressed as the build compresses it.
struct Frontend::Rewritten {
  std::string path, data, etag, gzip, brotli;
  int64_t mtime = 0;
  // Views into the strings above, so this object must not be copied or moved once they are set.
  embedded::File file;
};

std::shared_ptr<const Frontend> Frontend::For(std::string_view listenHost) {
  auto files = std::make_shared<Frontend>();
  if (listenHost == "127.0.0.1") return files;
  auto rewritten = std::make_shared<std::vector<Rewritten>>();
  // Every page path has a copy of the same shell: each text is compressed once.
  std::map<std::string, std::pair<std::string, std::string>> compressed;
  for (const embedded::File& f : embedded::Files()) {
    if (!f.path.starts_with("static/") || !f.path.ends_with(".html")) continue;
    std::string data(f.data);
    bool changed = false;
    for (size_t at = data.find(kDefaultAssets); at != std::string::npos;
         at = data.find(kDefaultAssets, at)) {
      data.replace(at, kDefaultAssets.size(), "/static");
      changed = true;
    }
    // Files without the address get no copy; Find falls back to the embedded one.
    if (!changed) continue;
    Rewritten r;
    r.path = std::string(f.path);
    r.etag = std::string(f.etag);
    // The bytes differ from the built file, so its etag must too; chooseForm may then add a
    // coding, as in "abc-relative-br".
    r.etag.insert(r.etag.size() - 1, "-relative");
    r.mtime = f.mtime;
    // try_emplace copies the text as its key, which leaves data usable until it is moved into r
    // below.
    auto [it, fresh] = compressed.try_emplace(data);
    if (fresh) it->second = {Gzip(data, 9), Brotli(data, 11)};
    // A copy gets only the forms its original has, so an empty one still means that the form isn't
    // offered.
    if (!f.gzip.empty()) r.gzip = it->second.first;
    if (!f.brotli.empty()) r.brotli = it->second.second;
    r.data = std::move(data);
    rewritten->push_back(std::move(r));
  }
  // The views point into the strings, which stay where they are from here on.
  for (Rewritten& r : *rewritten) r.file = {r.path, r.data, r.etag, r.mtime, r.gzip, r.brotli};
  // Moves only the shared pointer; the elements, and the views into them, stay put.
  files->rewritten_ = std::move(rewritten);
  return files;
}

// A pointer to a rewritten file is valid only while some Frontend shares rewritten_; one from the
// embedded table doesn't depend on this object.
const embedded::File* Frontend::Find(std::string_view path) const {
  if (rewritten_)
    for (const Rewritten& r : *rewritten_)
      if (r.path == path) return &r.file;
  return embedded::Find(path);
}

void AnswerShell(const Request& req, Response& res) { AnswerShell(req, res, Frontend()); }

void AnswerShell(const Request& req, Response& res, const Frontend& files) {
  // Set explicitly so that a Range header can't turn the shell into a 206: the server cuts a body
  // only when the status is 206.
  res.status = 200;
  const embedded::File* file = files.Find("static/index.html");
  if (!file) return res.set_content("", "text/html; charset=utf-8");
  Form form = chooseForm(req, *file);
  if (!file->gzip.empty() || !file->brotli.empty()) res.set_header("Vary", "Accept-Encoding");
  if (form.coding) res.set_header("Content-Encoding", form.coding);
  res.set_content(form.body.data(), form.body.size(), "text/html; charset=utf-8");
}

// Gives the shell as built, even where a server's Frontend holds a rewritten copy. The lookup runs
// once, on first use.
std::string_view Index() {
  static const std::string_view index = [] {
    const embedded::File* file = embedded::Find("static/index.html");
    return file ? file->data : std::string_view();
  }();
  return index;
}

void ServeStatic(const Request& req, Response& res, const Frontend& files) {
  const std::string& path = req.path;  // "/static/..."
  // Static files are public build output; modules are loaded from the
  // loopback address even when the page was opened under another host name.
  res.set_header("Access-Control-Allow-Origin", "*");

  // Table paths have no leading slash: "/static/a.js" is looked up as "static/a.js".
  std::string name = path.substr(1);
  // Checks every segment between slashes. After the last one start becomes size + 1, which ends
  // the loop.
  for (size_t start = 0; start <= name.size();) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string_view segment(name.data() + start, slash - start);
    if (segment == "." || segment == "..") return notFound(res);
    start = slash + 1;
  }

  constexpr std::string_view kIndex = "index.html";
  // One address per folder page: "/static/x/index.html" redirects to "/static/x/", whether or not
  // that folder exists.
  if (path.ends_with("/" + std::string(kIndex)))
    return redirect(req, res, path.substr(0, path.size() - kIndex.size()));

  if (path.ends_with('/')) {
    if (!isFolder(name)) {
      std::string file = name.substr(0, name.size() - 1);
      // A file asked for with a final slash, such as "/static/a.js/", is redirected to the name
      // without it.
      if (files.Find(file)) return redirect(req, res, path.substr(0, path.size() - 1));
      return notFound(res);
    }
    if (const embedded::File* index = files.Find(name + std::string(kIndex)))
      return sendFile(req, res, *index);
    res.set_content(listing(listFolder(name)), "text/html; charset=utf-8");
    return;
  }

  if (const embedded::File* file = files.Find(name)) return sendFile(req, res, *file);
  // The final slash makes relative links in the index or listing resolve inside the folder.
  if (isFolder(name + "/")) return redirect(req, res, path + "/");
  notFound(res);
}

// A negative first marks a suffix range, a negative last an open end. With size 100, the ranges
// 0-9, 10-19, 50- and -20 become spans 0-19 and 50-99.
std::optional<Ranges> MergeRanges(const Ranges& ranges, size_t size) {
  std::vector<std::pair<size_t, size_t>> spans;  // first and last byte
  for (auto [first, last] : ranges) {
    if (first < 0 && last < 0) return std::nullopt;
    size_t from, to;
    if (first < 0) {  // the last `last` bytes
      if (last == 0) continue;
      // A suffix longer than the file takes all of it: the last 50 bytes of 10 are bytes 0 to 9.
      from = size - std::min(size, size_t(last));
      to = size - 1;
    } else {
      from = size_t(first);
      to = last < 0 ? size - 1 : std::min(size - 1, size_t(last));
      // One reversed range rejects the whole set, whereas one beyond the end is merely dropped.
      if (last >= 0 && last < first) return std::nullopt;
    }
    // Also drops every range of an empty file, for which size - 1 above has wrapped around.
    if (from >= size) continue;  // unsatisfiable alone
    spans.emplace_back(from, to);
  }
  if (spans.empty()) return std::nullopt;
  std::sort(spans.begin(), spans.end());
  Ranges merged;
  for (auto [from, to] : spans) {
    // The + 1 joins spans that only touch, such as 0-9 and 10-19. Sorting makes the last merged
    // span the only one that can meet the next.
    if (!merged.empty() && from <= size_t(merged.back().second) + 1) {
      // The maximum matters when a span lies inside the previous one: 10-19 after 0-99 must not
      // shorten it.
      merged.back().second = std::max<ssize_t>(merged.back().second, ssize_t(to));
    } else {
      merged.emplace_back(ssize_t(from), ssize_t(to));
    }
  }
  return merged;
}

bool PrepareStaticRanges(Request& req, const Frontend& files) {
  if (!req.path.starts_with("/static/")) return false;
  std::string name = req.path.substr(1);
  // Matches ServeStatic, which answers a folder path with its index.html.
  if (name.ends_with('/')) name += "index.html";
  const embedded::File* file = files.Find(name);
  if (!file) return false;
  if (req.has_header("If-Range")) {
    std::string validator = req.get_header_value("If-Range");
    if (validator.starts_with("\"")) {
      // Compares with the plain file's etag, since chooseForm sends the plain form for a Range
      // request. A weak validator starts with W, goes to the date branch and fails there.
      if (validator != file->etag) return false;
    } else {
      int64_t date = parseHTTPDate(validator);
      // The date must be equal; unlike If-Modified-Since, a later one doesn't do.
      if (date < 0 || date != file->mtime) return false;
    }
  }
  // Ranges that overlap would send the same bytes again and again; a set that
  // nothing of the file satisfies is left for the 416 answer.
  if (auto merged = MergeRanges(req.ranges, file->data.size())) req.ranges = std::move(*merged);
  return true;
}

void ServeStatic(const Request& req, Response& res) { ServeStatic(req, res, Frontend()); }

bool PrepareStaticRanges(Request& req) { return PrepareStaticRanges(req, Frontend()); }

}  // namespace movra::http
