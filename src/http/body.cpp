/*
 * Turns a request body as sent into plain text in two steps. HoldBackEncoding has to run before
 * the body is read, since ReadBody looks for codings only under kHeldEncoding. ReadBody then
 * passes the text through inflate once per coding, each output being the next input, and the first
 * status other than 200 ends the chain. IsUTF8 stands apart and only checks text.
 */
#include "http/body.h"

#include <utf8proc.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

namespace movra::http {
namespace {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

Body tooLarge(size_t limit) {
  return {413, "The request body is larger than " + std::to_string(limit >> 20) + " MB.", {}};
}

// Inflates gzip or zlib data (windowBits 15 + 32 reads both, -15 raw
// deflate), members one after another, and stops at `limit` bytes.
Body inflate(std::string_view data, size_t limit, int windowBits) {
  Body out;
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK)
    return {400, "The request body cannot be inflated.", {}};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  char chunk[64 * 1024];
  int status = Z_OK;
  // inflateReset leaves next_in and avail_in alone, so the next member starts where the last one
  // ended. The output keeps growing across members, so limit covers their sum.
  while (status != Z_STREAM_END || z.avail_in > 0) {
    if (status == Z_STREAM_END) {
      // Another gzip member follows.
      if (inflateReset(&z) != Z_OK) break;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = ::inflate(&z, Z_NO_FLUSH);
    size_t produced = sizeof chunk - z.avail_out;
    // Checked before appending, so at most one 64 KB chunk is inflated beyond the limit.
    if (out.text.size() + produced > limit) {
      inflateEnd(&z);
      return tooLarge(limit);
    }
    out.text.append(chunk, produced);
    if (status == Z_STREAM_END) continue;
    // Input that ends early, or is empty, leaves the loop here without Z_STREAM_END and becomes a
    // 400.
    if (status != Z_OK || (produced == 0 && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return {400, "The request body is not valid compressed data.", {}};
  return out;
}

}  // namespace

void HoldBackEncoding(Request& req) {
  req.headers.erase(kHeldEncoding);
  auto range = req.headers.equal_range("Content-Encoding");
  std::vector<std::string> values;
  // Copied first, because the erase below invalidates the range.
  for (auto it = range.first; it != range.second; ++it) values.push_back(it->second);
  req.headers.erase("Content-Encoding");
  for (auto& v : values) req.headers.emplace(kHeldEncoding, std::move(v));
}

Body ReadBody(const Request& req, size_t limit) {
  // Encodings apply in the order listed, so they come off last first.
  std::vector<std::string> codings;
  auto range = req.headers.equal_range(kHeldEncoding);
  for (auto it = range.first; it != range.second; ++it) {
    const std::string& value = it->second;
    // For "gzip, br" the comma is at 4, then at size 8; at becomes 9 and the loop ends.
    for (size_t at = 0; at <= value.size();) {
      size_t comma = std::min(value.find(',', at), value.size());
      std::string coding = value.substr(at, comma - at);
      coding.erase(0, coding.find_first_not_of(" \t"));
      coding.erase(coding.find_last_not_of(" \t") + 1);
      if (!coding.empty()) codings.push_back(lower(coding));
      at = comma + 1;
    }
  }
  if (req.body.size() > limit) return tooLarge(limit);
  Body body{200, {}, req.body};
  for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
    if (*it == "identity") continue;
    if (*it == "gzip" || *it == "x-gzip") {
      body = inflate(body.text, limit, 15 + 16);
    } else if (*it == "deflate") {
      Body zlib = inflate(body.text, limit, 15);
      // Some clients send raw deflate under this name, so a 400 gets a second try from the same
      // input; a 413 stands.
      body = zlib.status == 400 ? inflate(body.text, limit, -15) : std::move(zlib);
    } else {
      return {415, "The request body's encoding \"" + *it + "\" is not supported.", {}};
    }
    if (body.status != 200) return body;
  }
  return body;
}

bool IsUTF8(std::string_view text) {
  const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(s + at, utf8proc_ssize_t(text.size() - at), &cp);
    // Errors come back negative; stopping at 0 too keeps the loop advancing.
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

}  // namespace movra::http
