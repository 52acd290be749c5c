#include "http/cache/answer.h"

#include <algorithm>
#include <utility>

#include "http/encoding.h"
#include "http/gzip.h"

namespace movra::http::cache {

namespace {

// Brotli's quality 1 packs 40 MB of JSON in a tenth of a second, faster and
// smaller than gzip's fastest level; gzip at that level, as answers were
// always sent.
constexpr int kBrotliQuality = 1;
constexpr int kGzipLevel = 1;

}  // namespace

bool Answer::Plain(const std::function<bool(std::string_view)>& take) const {
  return brotli.empty() ? take(plain) : Unbrotli(brotli, size, take);
}

std::string_view Answer::Gzip() const {
  std::call_once(gzipOnce, [&] {
    StreamWriter writer(StreamWriter::Coding::Gzip, kGzipLevel);
    if (Plain([&](std::string_view piece) { return writer.Write(piece); })) gzip = writer.Finish();
  });
  return gzip;
}

bool Encode(const Pieces& run, Answer& answer) {
  StreamWriter brotli(StreamWriter::Coding::Brotli, kBrotliQuality);
  bool packed = true;
  answer.size = 0;
  if (!run([&](std::string_view piece) {
        answer.size += piece.size();
        packed = packed && brotli.Write(piece);
        return true;
      }))
    return false;
  if (packed) answer.brotli = brotli.Finish();
  if (!answer.brotli.empty() && answer.size >= kCompressFrom) return true;
  // Too small to gain from compressing, or the encoder failed: kept plain.
  answer.brotli.clear();
  answer.plain.clear();
  return run([&](std::string_view piece) {
    answer.plain += piece;
    return true;
  });
}

void Encode(std::string plain, Answer& answer) {
  answer.size = plain.size();
  if (plain.size() >= kCompressFrom) answer.brotli = Brotli(plain, kBrotliQuality);
  if (answer.brotli.empty()) answer.plain = std::move(plain);
}

void Send(const httplib::Request& req, httplib::Response& res,
          const std::shared_ptr<const Answer>& answer) {
  std::string_view bytes = answer->plain;
  const char* coding = nullptr;
  if (!answer->brotli.empty()) {
    res.set_header("Vary", "Accept-Encoding");
    if (Accepts(req, "br")) {
      bytes = answer->brotli;
      coding = "br";
    } else if (Accepts(req, "gzip") && !answer->Gzip().empty()) {
      bytes = answer->Gzip();
      coding = "gzip";
    }
  }
  std::string etag = answer->etag;
  if (coding) etag.insert(etag.size() - 1, std::string("-") + coding);
  res.set_header("ETag", etag);
  // Kept by the client, but asked for again each time: any sync changes it.
  res.set_header("Cache-Control", "no-cache");
  if (req.has_header("If-None-Match") && ETagMatches(req.get_header_value("If-None-Match"), etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  if (coding) res.set_header("Content-Encoding", coding);
  if (coding || answer->brotli.empty()) {
    res.set_content_provider(
        bytes.size(), answer->contentType,
        [answer, bytes](size_t offset, size_t length, httplib::DataSink& sink) {
          return sink.write(bytes.data() + offset, length);
        });
    return;
  }
  // Unpacked as it is sent: a client that takes no coding costs a piece of
  // the plain form at a time, not all of it.
  res.set_content_provider(answer->size, answer->contentType,
                           [answer](size_t offset, size_t length, httplib::DataSink& sink) {
                             size_t at = 0, end = offset + length;
                             bool wrote = true;
                             answer->Plain([&](std::string_view piece) {
                               size_t from = at;
                               at += piece.size();
                               size_t begin = std::max(from, offset), stop = std::min(at, end);
                               if (begin < stop)
                                 wrote = sink.write(piece.data() + (begin - from), stop - begin);
                               return wrote && at < end;
                             });
                             return wrote && at >= end;
                           });
}

}  // namespace movra::http::cache
