#include "http/cache/answer.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <type_traits>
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

// The parts a plain answer is unpacked from: an eighth of the answer, within
// these bounds, so that a small answer still unpacks on several cores and a
// large one is not held up by the start of each part.
constexpr size_t kMinPart = size_t(64) << 10;
constexpr int kPartWindow = 19;
// The parts are packed once, on several cores, when a client first asks:
// at brotli's quality 5 they take a quarter less memory than at 1 and
// unpack a little faster, for a few tens of milliseconds more once.
constexpr int kPartQuality = 5;
constexpr size_t kMaxPart = size_t(1) << kPartWindow;
// Parts packed or unpacked at once, each on a thread of its own; what is
// held besides the kept forms is this many parts' plain text.
constexpr size_t kPartsAtOnce = 4;

// The threads that unpack and pack parts, kept for the life of the process:
// a thread made for each part costs more than the part (its stack mapped and
// unmapped, every core told of it).
class Workers {
 public:
  explicit Workers(size_t n) {
    for (size_t i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
  }
  template <class Job>
  std::future<std::invoke_result_t<Job>> Run(Job job) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Job>()>>(std::move(job));
    auto result = task->get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([task] { (*task)(); });
    }
    ready_.notify_one();
    return result;
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

Workers& workers() {
  // Never destroyed: its threads run until the process ends.
  static Workers* all = new Workers(kPartsAtOnce);
  return *all;
}

// Runs make(i, out) for i in [0, n), up to kPartsAtOnce at once, each into
// a buffer of its own that is used again by a later part (fresh memory for
// every part costs more in page faults than the unpacking), and hands each
// filled buffer to use in order; false at the first make or use that fails.
template <class Make, class Use>
bool inOrder(size_t n, Make make, Use use) {
  std::array<std::string, kPartsAtOnce> buffers;
  std::deque<std::future<bool>> running;
  size_t next = 0;
  bool ok = true;
  for (size_t done = 0; done < n && ok; ++done) {
    while (next < n && running.size() < kPartsAtOnce) {
      size_t i = next++;
      running.push_back(
          workers().Run([&make, &buffers, i] { return make(i, buffers[i % kPartsAtOnce]); }));
    }
    ok = running.front().get() && use(std::as_const(buffers[done % kPartsAtOnce]));
    running.pop_front();
  }
  // The parts still running use the buffers.
  for (auto& part : running) part.wait();
  return ok;
}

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

size_t Answer::PartSize() const { return std::clamp(size / 8, kMinPart, kMaxPart); }

const std::vector<std::string>& Answer::Parts() const {
  std::call_once(partsOnce, [&] {
    if (brotli.empty()) return;
    size_t part = PartSize();
    std::vector<std::string> made;
    std::deque<std::future<std::string>> packing;
    bool packed = true;
    // Each part packed on a thread of its own as soon as it is unpacked,
    // a few at a time, so that the whole plain text is never held.
    auto collect = [&](size_t keep) {
      while (packing.size() > keep) {
        made.push_back(packing.front().get());
        packing.pop_front();
        packed = packed && !made.back().empty();
      }
    };
    auto pack = [&](std::string text) {
      collect(kPartsAtOnce - 1);
      packing.push_back(workers().Run([text = std::move(text)] {
        // A window no larger than the part: its decoder takes no more.
        return Brotli(text, kPartQuality, kPartWindow);
      }));
    };
    std::string text;
    bool complete = Unbrotli(brotli, size, [&](std::string_view piece) {
      while (!piece.empty()) {
        size_t take = std::min(piece.size(), part - text.size());
        text.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (text.size() == part) pack(std::exchange(text, {}));
      }
      return true;
    });
    if (!text.empty()) pack(std::move(text));
    collect(0);
    if (complete && packed) parts = std::move(made);
  });
  return parts;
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

void Send(const Request& req, Response& res, const std::shared_ptr<const Answer>& answer) {
  // Kept by the client, but asked for again each time: any sync changes it.
  res.set_header("Cache-Control", "no-cache");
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
  if (answer->status == 200) {
    std::string etag = answer->etag;
    if (coding) etag.insert(etag.size() - 1, std::string("-") + coding);
    res.set_header("ETag", etag);
    if (req.has_header("If-None-Match") &&
        ETagMatches(req.get_header_value("If-None-Match"), etag)) {
      res.status = 304;
      return;
    }
  }
  res.status = answer->status;
  if (coding) res.set_header("Content-Encoding", coding);
  if (coding || answer->brotli.empty()) {
    res.set_content_provider(bytes.size(), answer->contentType,
                             [answer, bytes](size_t offset, size_t length, DataSink& sink) {
                               return sink.write(bytes.data() + offset, length);
                             });
    return;
  }
  // Unpacked as it is sent, several parts at once: a client that takes no
  // coding costs a few parts of the plain form at a time, not all of it.
  if (!answer->Parts().empty()) {
    res.set_content_provider(
        answer->size, answer->contentType, [answer](size_t offset, size_t length, DataSink& sink) {
          const auto& parts = answer->Parts();
          size_t part = answer->PartSize(), first = offset / part, end = offset + length;
          size_t at = first * part;
          return inOrder(
                     parts.size() - first,
                     [&](size_t i, std::string& out) {
                       out.resize(std::min(part, answer->size - (first + i) * part));
                       return Unbrotli(parts[first + i], out.data(), out.size());
                     },
                     [&](const std::string& plain) {
                       size_t from = at;
                       at += plain.size();
                       size_t begin = std::max(from, offset), stop = std::min(at, end);
                       return begin >= stop ||
                              sink.write(plain.data() + (begin - from), stop - begin);
                     }) &&
                 at >= end;
        });
    return;
  }
  res.set_content_provider(answer->size, answer->contentType,
                           [answer](size_t offset, size_t length, DataSink& sink) {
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
