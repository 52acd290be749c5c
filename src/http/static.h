// The embedded front end: the file route under /static/ and the page shell
// answered for every path that no route matches.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/embedded.h"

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
void AnswerShell(const httplib::Request& req, httplib::Response& res);
void AnswerShell(const httplib::Request& req, httplib::Response& res, const Frontend& files);

// Answers a GET or HEAD of a path under /static/ from the embedded files:
// content type by extension, ETag and Last-Modified with 304 for a matching
// conditional request, byte ranges, a folder's index.html or a listing of
// the folder, redirects that add a folder's final slash and that turn
// ".../index.html" into its folder, and 404 for anything else.
void ServeStatic(const httplib::Request& req, httplib::Response& res);
void ServeStatic(const httplib::Request& req, httplib::Response& res, const Frontend& files);

// Whether the ranges of a request may stand: it names an embedded file and
// has no If-Range, or one that names this version of it (its ETag, strongly
// compared, or its Last-Modified date). Otherwise the whole file is sent.
bool PrepareStaticRanges(const httplib::Request& req);
bool PrepareStaticRanges(const httplib::Request& req, const Frontend& files);

}  // namespace movra::http
