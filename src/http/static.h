// The embedded front end: the file route under /static/ and the page shell
// answered for every path that no route matches.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/embedded.h"
#include "http/message.h"

namespace movra::http {

// The embedded files as one server serves them. The page shell, as built,
// loads the front end's code from the default address, http://127.0.0.1:7500;
// a server listening on any other address serves its HTML files with that
// address made relative to the page, so that the code comes from the server
// the page was opened on.
class Frontend {
 public:
  // The files as built.
  Frontend() = default;
  static std::shared_ptr<const Frontend> For(std::string_view listenHost);

  // The file at exactly this path, or nullptr.
  const embedded::File* Find(std::string_view path) const;

  struct Rewritten;

 private:
  std::shared_ptr<const std::vector<Rewritten>> rewritten_;
};

// The page shell, the bytes of the embedded "static/index.html".
std::string_view Index();

// Answers 200 with the page shell, compressed where the client takes that.
void AnswerShell(const Request& req, Response& res);
void AnswerShell(const Request& req, Response& res, const Frontend& files);

// Answers a GET or HEAD of a path under /static/ from the embedded files:
// content type by extension, ETag and Last-Modified with 304 for a matching
// conditional request, byte ranges, a folder's index.html or a listing of
// the folder, redirects that add a folder's final slash and that turn
// ".../index.html" into its folder, and 404 for anything else.
void ServeStatic(const Request& req, Response& res);
void ServeStatic(const Request& req, Response& res, const Frontend& files);

// Whether the ranges of a request may stand: it names an embedded file and
// has no If-Range, or one that names this version of it (its ETag, strongly
// compared, or its Last-Modified date). Otherwise the whole file is sent.
// The ranges then stand merged: overlapping and adjacent ones as one, in
// the file's order, so that an answer never holds a byte twice.
bool PrepareStaticRanges(Request& req);
bool PrepareStaticRanges(Request& req, const Frontend& files);

// Ranges of a file of `size` bytes as first and last byte, sorted, those
// that overlap or touch merged into one, those beyond the end dropped;
// nothing when none is left or one is malformed.
std::optional<Ranges> MergeRanges(const Ranges& ranges, size_t size);

}  // namespace movra::http
