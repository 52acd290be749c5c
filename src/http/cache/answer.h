// One kept answer: its compressed forms, its entity tag, and how it is sent
// to a client (the form it takes, or 304 when it holds that form already).
// Kept answers are held only compressed: at 130,000 postings the plain
// answers add up to more than a hundred megabytes, their brotli forms to
// about a tenth. The brotli form (what browsers take) is made with the
// answer, the gzip form when first asked, and for clients that take neither
// the plain form is unpacked as it is sent, from parts of it packed each by
// itself (made when such a client first asks) so that several unpack at once
// and keep pace with the sending.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/cache/window.h"
#include "http/message.h"
#include "http/reply.h"

namespace movra::http::cache {

// Smaller answers are kept and sent plain: compressing them saves nothing.
inline constexpr size_t kCompressFrom = 256;

struct Answer {
  // Another status than 200 is an answer of the data too (an account the
  // data does not hold): sent without a tag, never as 304.
  int status = 200;
  std::string contentType;
  std::string plain;  // only an answer that is not compressed
  std::string brotli;
  size_t size = 0;   // of the plain form
  std::string etag;  // of the plain form; a coded form adds its coding's name
  Window window;

  // What the answer holds once its gzip form and its parts are made: the
  // gzip form is counted as twice its brotli form (gzip's fastest level packs
  // JSON less tightly), the parts as once.
  size_t Bytes() const {
    return sizeof(Answer) + contentType.size() + etag.size() + plain.size() + 4 * brotli.size();
  }
  // Hands the plain form to take piece by piece; false when take refused
  // one or the kept form was damaged.
  bool Plain(const std::function<bool(std::string_view)>& take) const;
  // Empty when the encoder failed.
  std::string_view Gzip() const;
  // The plain form in parts of PartSize() bytes (the last one shorter),
  // each a brotli stream of its own; empty when the answer is not compressed
  // or the encoder failed.
  const std::vector<std::string>& Parts() const;
  size_t PartSize() const;

 private:
  mutable std::once_flag gzipOnce, partsOnce;
  mutable std::string gzip;
  mutable std::vector<std::string> parts;
};

// Runs a computed answer's pieces into the kept form, so that the plain
// text is never held whole; false when the pieces failed.
bool Encode(const Pieces& run, Answer& answer);
// Keeps a plain text that was computed whole.
void Encode(std::string plain, Answer& answer);

// Sends the form of the answer the client takes, or 304 when it holds it.
void Send(const Request& req, Response& res, const std::shared_ptr<const Answer>& answer);

}  // namespace movra::http::cache
