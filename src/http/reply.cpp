/*
 * Writes JSON and piecewise answers into a Response and decodes request bodies into JSON objects.
 * Reply serializes into a string of its own before it sets status and body, so a failure midway
 * leaves no partial text behind. The failure helpers all end in ReplyError, which goes through
 * Reply again. ReplyPieces either hands its writer to the capture open on this thread or installs
 * it as a chunked provider.
 */
#include "http/reply.h"

#include <string_view>
#include <utility>
#include <vector>

#include "http/body.h"
#include "log/log.h"

namespace movra::http {
namespace {

// Escapes decode after the body's bytes were checked: "\udc00" stands for
// no character and comes out as bytes that are not UTF-8.
bool stringsAreUTF8(const rapidjson::Value& root) {
  // A list of its own instead of recursion, since nesting may be as deep as the body is long.
  std::vector<const rapidjson::Value*> pending{&root};
  while (!pending.empty()) {
    const rapidjson::Value* v = pending.back();
    pending.pop_back();
    if (v->IsString()) {
      if (!IsUTF8({v->GetString(), v->GetStringLength()})) return false;
    } else if (v->IsArray()) {
      for (const auto& element : v->GetArray()) pending.push_back(&element);
    } else if (v->IsObject()) {
      for (const auto& member : v->GetObject()) {
        pending.push_back(&member.name);
        pending.push_back(&member.value);
      }
    }
  }
  return true;
}

// The innermost capture open on this thread, null when there is none.
thread_local PiecesCapture* capture = nullptr;

}  // namespace

PiecesCapture::PiecesCapture(const Response& res)
    : res_(&res), outer_(std::exchange(capture, this)) {}

// Puts the enclosing capture back, so captures must end on their own thread in the reverse order
// of their making.
PiecesCapture::~PiecesCapture() { capture = outer_; }

void ReplyPieces(Response& res, Pieces pieces, int status, const char* contentType) {
  res.status = status;
  // Matched by address: a copy of the response, or one that only an outer capture watches, takes
  // the chunked way.
  if (capture && capture->res_ == &res) {
    res.set_header("Content-Type", contentType);
    capture->pieces_ = std::move(pieces);
    return;
  }
  // The provider runs after this function has returned, so pieces must own or share what it reads.
  // The offset is ignored because one call writes the whole text; done is skipped on failure, so
  // the answer is not marked complete.
  res.set_chunked_content_provider(
      contentType, [pieces = std::move(pieces)](size_t, DataSink& sink) {
        if (!pieces([&](std::string_view piece) { return sink.write(piece.data(), piece.size()); }))
          return false;
        sink.done();
        return true;
      });
}

void Reply(Response& res, const std::function<bool(json::Writer&)>& write, int status) {
  std::string body;
  res.headers.erase("Content-Type");
  // Comes back to Reply with an error object, which holds one string and no number to refuse.
  if (!json::Serialize(body, write)) return ReplyUnwritable(res);
  res.status = status;
  res.body = std::move(body);
  res.set_header("Content-Type", kJSONContentType);
}

void ReplyUnwritable(Response& res) { ReplyFailure(res, kUnwritableNumber); }

void ReplyFailure(Response& res, const std::string& message) {
  log::Error(message);
  ReplyError(res, 500, message);
}

// Failures of files and of external programs or services are not the client's and end as 500.
int StatusOf(const movra::Error& error) {
  switch (error.code()) {
    case ErrorCode::NotFound:
      return 404;
    case ErrorCode::InvalidInput:
      return 400;
    case ErrorCode::Busy:
      return 503;
    case ErrorCode::IO:
    case ErrorCode::ExternalProgram:
    case ErrorCode::ExternalService:
      break;
  }
  return 500;
}

bool DecodeBody(const Request& req, Response& res, rapidjson::Document& doc) {
  Body body = ReadBody(req, kMaxBody);
  if (body.status != 200) {
    ReplyError(res, body.status, body.message);
    return false;
  }
  // Text that is not UTF-8 would be stored as it is and make later answers
  // invalid JSON.
  if (!IsUTF8(body.text)) {
    ReplyError(res, 400, "The request body is not valid UTF-8 text.");
    return false;
  }
  std::string message;
  // Iteratively: nesting as deep as the body is long must not exhaust the
  // stack of the thread that serves it.
  doc.Parse<rapidjson::kParseIterativeFlag>(body.text.data(), body.text.size());
  // Parse copied the strings into doc, so doc may outlive body.
  if (doc.HasParseError()) {
    message = json::ParseErrorText(doc);
  } else if (!doc.IsObject()) {
    message = "The request body is not a JSON object.";
  } else if (!stringsAreUTF8(doc)) {
    message = "The request body is not valid UTF-8 text.";
  } else {
    return true;
  }
  ReplyError(res, 400, message);
  return false;
}

void ReplyError(Response& res, int status, const std::string& message) {
  Reply(
      res,
      [&](json::Writer& w) {
        return w.StartObject() && json::Key(w, "error") && json::String(w, message) &&
               w.EndObject();
      },
      status);
}

}  // namespace movra::http
