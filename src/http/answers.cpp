#include "http/answers.h"

#include <fmt/format.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <random>
#include <string_view>

#include "db/db.h"
#include "http/encoding.h"
#include "http/gzip.h"
#include "http/reply.h"
#include "log/log.h"
#include "prediction/prediction.h"
#include "service/interest.h"
#include "service/postings.h"
#include "service/price.h"
#include "store/store.h"

namespace movra::http {

// Smaller answers are kept and sent plain: compressing them saves nothing.
constexpr size_t kCompressFrom = 256;
// Brotli's quality 1 packs 40 MB of JSON in a tenth of a second, faster and
// smaller than gzip's fastest level; gzip at that level, as answers were
// always sent.
constexpr int kBrotliQuality = 1;
constexpr int kGzipLevel = 1;

struct Answers::Answer {
  std::string contentType;
  std::string plain;  // only an answer that is not compressed
  std::string brotli;
  size_t size = 0;   // of the plain form
  std::string etag;  // of the plain form; a coded form adds its coding's name
  Window window;

  // What the answer holds once its gzip form is made, which is counted as
  // twice its brotli form (gzip's fastest level packs JSON less tightly).
  size_t Bytes() const {
    return sizeof(Answer) + contentType.size() + etag.size() + plain.size() + 3 * brotli.size();
  }
  // Hands the plain form to take piece by piece; false when take refused
  // one or the kept form was damaged.
  bool Plain(const std::function<bool(std::string_view)>& take) const {
    return brotli.empty() ? take(plain) : Unbrotli(brotli, size, take);
  }
  // Empty when the encoder failed.
  std::string_view Gzip() const {
    std::call_once(gzipOnce, [&] {
      StreamWriter writer(StreamWriter::Coding::Gzip, kGzipLevel);
      if (Plain([&](std::string_view piece) { return writer.Write(piece); }))
        gzip = writer.Finish();
    });
    return gzip;
  }

 private:
  mutable std::once_flag gzipOnce;
  mutable std::string gzip;
};

namespace {

using httplib::Request;
using httplib::Response;
using Answer = Answers::Answer;

uint64_t fnv1a(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

int64_t micros(const Time& t) { return t.instant().time_since_epoch().count(); }

// Sends the form of the answer the client takes, or 304 when it holds it.
void send(const Request& req, Response& res, const std::shared_ptr<const Answer>& answer) {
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

// Runs a computed answer's pieces into the kept form, so that the plain
// text is never held whole; false when the pieces failed.
bool encode(const Pieces& run, Answer& answer) {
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

// The pieces a Compute run by build hands over for the response it was
// given, through ReplyPieces.
struct Pending {
  const Response* res = nullptr;
  Pieces pieces;
};
thread_local Pending* pending = nullptr;

// Gives back to the system what building a cache or an answer read and
// freed: SQLite's caches of whole tables, and the pages freed inside the
// allocator's heaps, which it would otherwise keep, so that the next build
// starts from what is kept.
void giveBack(store::Store& store) {
  store.db().ReleaseMemory();
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace

void ReplyPieces(Response& res, Pieces pieces, int status) {
  res.status = status;
  if (pending && pending->res == &res) {
    res.set_header("Content-Type", kJSONContentType);
    pending->pieces = std::move(pieces);
    return;
  }
  res.set_chunked_content_provider(
      kJSONContentType, [pieces = std::move(pieces)](size_t, httplib::DataSink& sink) {
        if (!pieces([&](std::string_view piece) { return sink.write(piece.data(), piece.size()); }))
          return false;
        sink.done();
        return true;
      });
}

Window ClockWindow(const service::PriceCache& prices, const Time& now) {
  using std::chrono::days;
  auto day = std::chrono::floor<days>(now.instant());
  Window w{Time(Time::Instant(day)), Time(Time::Instant(day + days(1)))};
  for (const auto& [name, tree] : prices.pricesTree) {
    const auto& all = tree.Ascending();
    auto later = std::upper_bound(all.begin(), all.end(), now,
                                  [](const Time& t, const Price& p) { return t < p.Date; });
    if (later != all.end()) w.Until = std::min(w.Until, later->Date);
    if (later != all.begin()) w.From = std::max(w.From, std::prev(later)->Date);
  }
  return w;
}

Answers::Answers(store::Store& store)
    : store_(store), instance_(std::random_device()() ^ uint64_t(micros(Time::Now()))) {
  table_ = std::make_shared<Table>();
  table_->generation = store.DataGeneration();
}

std::shared_ptr<Answers> Answers::Create(store::Store& store, bool prebuild) {
  std::shared_ptr<Answers> answers(new Answers(store));
  std::weak_ptr<Answers> weak = answers;
  store::Store::Publication publication;
  publication.Published = [weak](uint64_t generation) {
    if (auto live = weak.lock()) live->published(generation);
  };
  if (prebuild) {
    publication.Prepare = [&store] { WarmCaches(store); };
    publication.Settled = [weak](uint64_t generation) {
      if (auto live = weak.lock()) live->prebuild(generation);
    };
  }
  store.OnPublish(std::move(publication));
  return answers;
}

httplib::Server::Handler Answers::Route(std::string path, Compute compute) {
  return Route(std::move(path), {},
               [compute = std::move(compute)](store::Store& store, const Values&, const Time& now,
                                              Response& res) { compute(store, now, res); });
}

httplib::Server::Handler Answers::Route(std::string path, Inputs inputs, ComputeWith compute) {
  auto declared =
      std::make_unique<Declared>(Declared{std::move(path), std::move(inputs), std::move(compute)});
  const Declared* route = declared.get();
  {
    // A publication (the watcher's first sync) may prebuild meanwhile.
    std::lock_guard lock(mutex_);
    routes_.push_back(std::move(declared));
  }
  return [self = shared_from_this(), route](const Request& req, Response& res) {
    Values values;
    for (const auto& name : route->inputs.Params) values.push_back(req.get_param_value(name));
    if (auto answer = self->answer(*route, values, res)) send(req, res, answer);
  };
}

namespace {

// The path alone for a route without parameters; otherwise each value after
// its length, so that no two sets of values share a key.
std::string keyOf(const std::string& path, const Values& values) {
  std::string key = path;
  for (const auto& value : values) key += fmt::format("\n{}:{}", value.size(), value);
  return key;
}

}  // namespace

std::shared_ptr<Answers::Slot> Answers::slotOf(const Declared& route, const std::string& key,
                                               uint64_t generation) {
  std::shared_ptr<Table> old;
  std::lock_guard lock(mutex_);
  if (table_->generation < generation) {
    old = std::exchange(table_, std::make_shared<Table>());
    table_->generation = generation;
  }
  if (table_->generation != generation) return std::make_shared<Slot>();
  auto& entry = table_->slots[key];
  if (!entry) entry = std::make_shared<Slot>();
  std::shared_ptr<Slot> slot = entry;
  if (!route.inputs.Params.empty()) {
    auto& keys = table_->shares[&route].keys;
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end())
      keys.push_back(key);
    else
      std::rotate(at, at + 1, keys.end());
    trim(route);
  }
  return slot;
}

void Answers::bound(const Declared& route, const std::string& key,
                    const std::shared_ptr<Slot>& slot, uint64_t generation) {
  std::lock_guard lock(mutex_);
  auto found = table_->slots.find(key);
  if (table_->generation != generation || found == table_->slots.end() || found->second != slot)
    return;
  Share& share = table_->shares[&route];
  share.bytes -= slot->bytes;
  slot->bytes = slot->answer->Bytes();
  share.bytes += slot->bytes;
  trim(route);
}

void Answers::trim(const Declared& route) {
  Share& share = table_->shares[&route];
  while (!share.keys.empty() &&
         (share.keys.size() > route.inputs.MaxAnswers || share.bytes > route.inputs.MaxBytes)) {
    auto found = table_->slots.find(share.keys.front());
    if (found != table_->slots.end()) {
      share.bytes -= found->second->bytes;
      table_->slots.erase(found);
    }
    share.keys.erase(share.keys.begin());
  }
}

std::shared_ptr<const Answer> Answers::answer(const Declared& route, const Values& values,
                                              Response& res, bool prebuilding) {
  const Inputs& inputs = route.inputs;
  std::shared_lock<std::shared_mutex> unchanged;
  if (inputs.Unchanged) {
    unchanged = std::shared_lock(*inputs.Unchanged, std::defer_lock);
    if (!prebuilding)
      unchanged.lock();
    else if (!unchanged.try_lock())  // by the publishing thread itself, or one it waits for
      return nullptr;
  }
  std::string key = keyOf(route.path, values);
  Compute compute = [&](store::Store& store, const Time& now, Response& out) {
    route.compute(store, values, now, out);
  };
  Time now = Time::Now();
  for (;;) {
    uint64_t generation = store_.DataGeneration();
    std::shared_ptr<Slot> slot = slotOf(route, key, generation);
    // Concurrent first readers wait for one computation.
    std::lock_guard computing(slot->mutex);
    std::optional<std::string> stamp;
    if (inputs.Stamp) stamp = inputs.Stamp(store_);
    if (slot->answer && slot->answer->window.Holds(now) && slot->stamp == stamp &&
        (stamp || !inputs.Stamp))
      return slot->answer;
    store::Store::ReadGuard guard(store_);
    // Published while this reader waited: its answer may be prebuilt.
    if (store_.DataGeneration() != generation) continue;
    // The tag tells apart the answers of two stamps, and an answer that no
    // stamp vouches for from every other.
    std::string tagged = key;
    if (inputs.Stamp) tagged += stamp ? "\n" + *stamp : fmt::format("\n@{}", ++unvouched_);
    bool keep = false;
    auto answer = build(tagged, compute, now, generation, keep, res);
    if (answer && keep && (stamp || !inputs.Stamp)) {
      slot->answer = answer;
      slot->stamp = std::move(stamp);
      if (!inputs.Params.empty()) bound(route, key, slot, generation);
    }
    return answer;
  }
}

std::shared_ptr<const Answer> Answers::build(const std::string& path, const Compute& compute,
                                             const Time& now, uint64_t generation, bool& keep,
                                             Response& res) {
  Pending mine{&res, nullptr};
  {
    struct Restore {
      Pending* outer;
      ~Restore() { pending = outer; }
    } restore{std::exchange(pending, &mine)};
    compute(store_, now, res);
  }
  if (res.status != 200) {
    // Sent as computed, not kept.
    if (mine.pieces) ReplyPieces(res, std::move(mine.pieces), res.status);
    return nullptr;
  }
  auto answer = std::make_shared<Answer>();
  answer->contentType = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");
  if (mine.pieces) {
    if (!encode(mine.pieces, *answer)) {
      ReplyUnwritable(res);
      return nullptr;
    }
  } else {
    std::string plain = std::move(res.body);
    res.body.clear();
    answer->size = plain.size();
    if (plain.size() >= kCompressFrom) answer->brotli = Brotli(plain, kBrotliQuality);
    if (answer->brotli.empty()) answer->plain = std::move(plain);
  }
  // An answer that cannot say how long it holds is sent, not kept.
  keep = false;
  try {
    answer->window = ClockWindow(*store_.Current()->prices, now);
    keep = answer->window.Holds(now);
  } catch (const std::exception& e) {
    log::Warn("The answer of " + path + " is sent but not kept: " + e.what());
  }
  // An answer that is not kept may differ at the next request: a tag that
  // matches no other answer.
  uint64_t tag = keep ? fnv1a(path) : fnv1a(fmt::format("{}\n@{}", path, ++unvouched_));
  answer->etag = fmt::format("\"{:x}-{:x}-{:x}-{:x}\"", instance_, generation, tag,
                             micros(answer->window.From));
  return answer;
}

void Answers::prebuild(uint64_t generation) {
  std::vector<const Declared*> routes;
  {
    std::lock_guard lock(mutex_);
    for (const auto& route : routes_) routes.push_back(route.get());
  }
  for (const Declared* route : routes) {
    std::vector<Values> sets;
    // A route that fails is left to its first reader, who meets the failure.
    try {
      if (route->inputs.Params.empty()) {
        sets.emplace_back();
      } else if (route->inputs.Prebuilt) {
        store::Store::ReadGuard guard(store_);
        if (store_.DataGeneration() != generation) return;
        sets = route->inputs.Prebuilt(store_, Time::Now());
        if (sets.size() > route->inputs.MaxAnswers) sets.resize(route->inputs.MaxAnswers);
      }
    } catch (const std::exception& e) {
      log::Warn("The answers of " + route->path + " are left to their first readers: " + e.what());
    }
    for (const auto& values : sets) {
      if (store_.DataGeneration() != generation) return;
      try {
        Response res;
        answer(*route, values, res, true);
      } catch (const std::exception& e) {
        log::Warn("An answer of " + route->path + " is left to its first reader: " + e.what());
      }
    }
    giveBack(store_);
  }
}

void Answers::published(uint64_t generation) {
  auto fresh = std::make_shared<Table>();
  fresh->generation = generation;
  std::shared_ptr<Table> old;
  std::lock_guard lock(mutex_);
  if (table_->generation < generation) old = std::exchange(table_, std::move(fresh));
}

void WarmCaches(store::Store& store) {
  try {
    prediction::GetTfIdf(*store.Current());
  } catch (const std::exception& e) {
    log::Warn(std::string("The caches will be built by their first readers: ") + e.what());
    throw;
  }
  giveBack(store);
}

}  // namespace movra::http
