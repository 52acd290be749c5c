#include "http/cache/answers.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <random>
#include <string_view>

#include "http/cache/kept.h"
#include "http/cache/warm.h"
#include "http/reply.h"
#include "log/log.h"
#include "service/price.h"
#include "store/store.h"

namespace movra::http::cache {

namespace {

uint64_t fnv1a(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

int64_t micros(const Time& t) { return t.instant().time_since_epoch().count(); }

// The answers of the process that are kept in a file.
std::mutex keptMutex;
std::vector<std::weak_ptr<Answers>> keptAnswers;

}  // namespace

Answers::Answers(store::Store& store)
    : store_(store), instance_(std::random_device()() ^ uint64_t(micros(Time::Now()))) {
  table_ = std::make_shared<Table>();
  table_->generation = store.DataGeneration();
}

std::shared_ptr<Answers> Answers::Create(store::Store& store, bool prebuild, std::string keptPath,
                                         std::chrono::milliseconds keepAfter) {
  std::shared_ptr<Answers> answers(new Answers(store));
  answers->keepAfter_ = keepAfter;
  if (!keptPath.empty()) {
    answers->keptPath_ = std::move(keptPath);
    {
      std::lock_guard lock(keptMutex);
      std::erase_if(keptAnswers, [](const auto& weak) { return weak.expired(); });
      keptAnswers.push_back(answers);
    }
    // Read beside the start, so that the port opens at once; a reader waits
    // for it, which is sooner than the answer it asks for would be built.
    Answers* self = answers.get();
    answers->loaded_ = std::async(std::launch::async, [self] { self->Load(); }).share();
  }
  std::weak_ptr<Answers> weak = answers;
  store::Store::Publication publication;
  publication.Prepare = [weak](uint64_t generation) {
    if (auto live = weak.lock()) live->Prepare(generation);
  };
  publication.Published = [weak](uint64_t generation) {
    if (auto live = weak.lock()) live->Published(generation);
  };
  if (prebuild) {
    publication.Settled = [weak](uint64_t generation) {
      if (auto live = weak.lock()) live->Settled(generation);
    };
  }
  store.OnPublish(std::move(publication));
  return answers;
}

Handler Answers::Route(std::string path, Compute compute) {
  return Route(std::move(path), {},
               [compute = std::move(compute)](store::Store& store, const Values&, const Time& now,
                                              Response& res) { compute(store, now, res); });
}

Handler Answers::Route(std::string path, Inputs inputs, ComputeWith compute) {
  auto declared =
      std::make_unique<Declared>(Declared{std::move(path), std::move(inputs), std::move(compute)});
  const Declared* route = declared.get();
  {
    // A publication (the watcher's first sync) may prebuild meanwhile.
    std::lock_guard lock(mutex_);
    routes_.push_back(std::move(declared));
    Claim(*route);
  }
  return [self = shared_from_this(), route](const Request& req, Response& res) {
    Values values;
    for (const auto& name : route->inputs.Params) values.push_back(req.get_param_value(name));
    if (auto answer = self->AnswerOf(*route, values, res)) Send(req, res, answer);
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

std::shared_ptr<Answers::Slot> Answers::SlotOf(const Declared& route, const std::string& key,
                                               uint64_t generation, bool& tabled) {
  std::lock_guard lock(mutex_);
  // A generation not yet published here (its publication is stamping the
  // data) takes its table from that publication, with the answers it
  // carries over: meanwhile an answer is sent, not kept.
  tabled = table_->generation == generation;
  if (!tabled) return std::make_shared<Slot>();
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
    Trim(route);
  }
  return slot;
}

void Answers::Bound(const Declared& route, const std::string& key,
                    const std::shared_ptr<Slot>& slot, uint64_t generation) {
  std::lock_guard lock(mutex_);
  auto found = table_->slots.find(key);
  if (table_->generation != generation || found == table_->slots.end() || found->second != slot)
    return;
  Share& share = table_->shares[&route];
  share.bytes -= slot->bytes;
  slot->bytes = slot->answer->Bytes();
  share.bytes += slot->bytes;
  Trim(route);
}

void Answers::Trim(const Declared& route) {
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

std::shared_ptr<const Answer> Answers::AnswerOf(const Declared& route, const Values& values,
                                                Response& res, bool prebuilding) {
  WaitLoaded();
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
    bool tabled = false;
    std::shared_ptr<Slot> slot = SlotOf(route, key, generation, tabled);
    // Concurrent first readers wait for one computation.
    std::lock_guard computing(slot->mutex);
    std::optional<std::string> stamp;
    if (inputs.Stamp) stamp = inputs.Stamp(store_);
    if (slot->answer && slot->answer->window.Holds(now) && slot->stamp == stamp &&
        (stamp || !inputs.Stamp))
      return slot->answer;
    std::optional<store::Store::ReadGuard> guard;
    guard.emplace(store_);
    // Published while this reader waited: its answer may be prebuilt, or
    // carried over from the file.
    if (store_.DataGeneration() != generation) continue;
    {
      std::lock_guard lock(mutex_);
      if (!tabled && table_->generation == generation) continue;
    }
    // The tag tells apart the answers of two stamps, and an answer that no
    // stamp vouches for from every other.
    std::string tagged = key;
    if (inputs.Stamp) tagged += stamp ? "\n" + *stamp : fmt::format("\n@{}", ++unvouched_);
    bool keep = false;
    auto answer = Build(tagged, compute, inputs.KeepNotFound, now, generation, keep, res, guard);
    if (answer && keep && (stamp || !inputs.Stamp)) {
      slot->answer = answer;
      slot->stamp = std::move(stamp);
      if (!inputs.Params.empty()) Bound(route, key, slot, generation);
      bool current = false;
      {
        std::lock_guard lock(mutex_);
        current = table_->generation == generation;
        if (current) table_->built = true;
      }
      // A prebuilt answer is written with the rest of its generation.
      if (current && !prebuilding) KeepLater();
    }
    return answer;
  }
}

std::shared_ptr<const Answer> Answers::Build(const std::string& path, const Compute& compute,
                                             bool keepNotFound, const Time& now,
                                             uint64_t generation, bool& keep, Response& res,
                                             std::optional<store::Store::ReadGuard>& guard) {
  Pieces pieces;
  {
    PiecesCapture capture(res);
    compute(store_, now, res);
    pieces = std::move(capture.Captured());
  }
  // The pieces own what they write, or point into this snapshot.
  const std::shared_ptr<const snapshot::Snapshot> snapshot = store_.Current();
  guard.reset();
  if (res.status != 200 && !(keepNotFound && res.status == 404)) {
    // Sent as computed, not kept.
    if (pieces) ReplyPieces(res, std::move(pieces), res.status);
    return nullptr;
  }
  auto answer = std::make_shared<Answer>();
  answer->status = res.status;
  answer->contentType = res.get_header_value("Content-Type");
  res.headers.erase("Content-Type");
  if (pieces) {
    if (!Encode(pieces, *answer)) {
      ReplyUnwritable(res);
      return nullptr;
    }
  } else {
    std::string plain = std::move(res.body);
    res.body.clear();
    Encode(std::move(plain), *answer);
  }
  // An answer that cannot say how long it holds is sent, not kept.
  keep = false;
  try {
    answer->window = ClockWindow(*snapshot->prices, now);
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

void Answers::Claim(const Declared& route) {
  auto belongs = [&](const std::string& key) {
    return key.compare(0, route.path.size(), route.path) == 0 &&
           (key.size() == route.path.size() || key[route.path.size()] == '\n');
  };
  auto mine = std::stable_partition(unclaimed_.begin(), unclaimed_.end(),
                                    [&](const KeptAnswer& kept) { return !belongs(kept.key); });
  for (auto at = mine; at != unclaimed_.end(); ++at) {
    // A file's answer of a route with parameters that no longer takes them,
    // or the other way round, is left out.
    bool keyed = at->key.size() != route.path.size();
    if (keyed != !route.inputs.Params.empty()) continue;
    auto slot = std::make_shared<Slot>();
    slot->answer = at->answer;
    slot->stamp = at->stamp;
    table_->slots[at->key] = slot;
    if (keyed) {
      table_->shares[&route].keys.push_back(at->key);
      slot->bytes = slot->answer->Bytes();
      table_->shares[&route].bytes += slot->bytes;
      Trim(route);
    }
  }
  unclaimed_.erase(mine, unclaimed_.end());
}

void Answers::Keep(uint64_t generation) {
  if (keptPath_.empty()) return;
  std::lock_guard written(writing_);
  std::string stamp;
  std::vector<KeptAnswer> answers;
  {
    std::lock_guard lock(mutex_);
    if (table_->generation != generation || !table_->built || table_->stamp.empty()) return;
    table_->built = false;
    stamp = table_->stamp;
    for (const auto& [key, slot] : table_->slots) {
      // Held while its answer is computed: one being built is not kept yet.
      std::unique_lock computing(slot->mutex, std::try_to_lock);
      if (computing && slot->answer) answers.push_back({key, slot->stamp, slot->answer});
    }
  }
  if (!WriteKept(keptPath_, stamp, answers))
    log::Warn("The answers could not be kept in " + keptPath_ + ": the next start builds them");
}

void Answers::Keep() {
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = table_->generation;
  }
  try {
    Keep(generation);
  } catch (const std::exception& e) {
    log::Warn("The answers could not be kept in " + keptPath_ + ": " + e.what());
  }
}

void Answers::KeepAll() {
  std::vector<std::shared_ptr<Answers>> live;
  {
    std::lock_guard lock(keptMutex);
    for (const auto& weak : keptAnswers)
      if (auto answers = weak.lock()) live.push_back(std::move(answers));
  }
  for (const auto& answers : live) answers->Keep();
}

void Answers::KeepLater() {
  if (keptPath_.empty()) return;
  {
    std::lock_guard lock(later_);
    if (stopping_) return;
    keepAt_ = std::chrono::steady_clock::now() + keepAfter_;
    keepWanted_ = true;
    if (!keeper_.joinable()) keeper_ = std::thread([this] { Keeper(); });
  }
  laterWanted_.notify_all();
}

void Answers::Keeper() {
  std::unique_lock lock(later_);
  while (!stopping_) {
    if (!keepWanted_) {
      laterWanted_.wait(lock);
    } else if (std::chrono::steady_clock::now() < keepAt_) {
      // Each answer built meanwhile puts the write off again.
      laterWanted_.wait_until(lock, keepAt_);
    } else {
      keepWanted_ = false;
      lock.unlock();
      Keep();
      lock.lock();
    }
  }
}

void Answers::Load() {
  std::string stamp;
  std::vector<KeptAnswer> read;
  try {
    stamp = DataStamp(store_);
    read = ReadKept(keptPath_, stamp);
  } catch (const std::exception& e) {
    log::Warn(std::string("The kept answers are built again: ") + e.what());
    read.clear();
  }
  std::lock_guard lock(mutex_);
  table_->stamp = std::move(stamp);
  unclaimed_ = std::move(read);
  fromFile_ = !unclaimed_.empty();
  for (const auto& route : routes_) Claim(*route);
}

void Answers::WaitLoaded() const {
  if (loaded_.valid()) loaded_.wait();
}

Answers::~Answers() {
  WaitLoaded();
  {
    std::lock_guard lock(building_);
    stopping_ = true;
  }
  wanted_.notify_all();
  {
    // Taken once: the keeper sees the stop before it waits again.
    std::lock_guard lock(later_);
  }
  laterWanted_.notify_all();
  if (builder_.joinable()) builder_.join();
  if (keeper_.joinable()) keeper_.join();
  // What readers built since the last write is kept for the next run.
  Keep();
}

void Answers::Settled(uint64_t generation) {
  std::unique_lock lock(building_);
  settledGeneration_ = std::max(settledGeneration_, generation);
  if (!std::exchange(settledOnce_, true)) {
    // The start: its caller says the reports are ready once they are.
    return BuildWith(lock, generation);
  }
  if (!builder_.joinable()) builder_ = std::thread([this] { Build(); });
  wanted_.notify_all();
}

void Answers::Build() {
  std::unique_lock lock(building_);
  for (;;) {
    wanted_.wait(lock, [&] { return stopping_ || settledGeneration_ > builtGeneration_; });
    if (stopping_) return;
    // Only the latest: an older generation's answers would be dropped.
    BuildWith(lock, settledGeneration_);
  }
}

void Answers::BuildWith(std::unique_lock<std::mutex>& lock, uint64_t generation) {
  lock.unlock();
  Prebuild(generation);
  Keep(generation);
  lock.lock();
  builtGeneration_ = std::max(builtGeneration_, generation);
  built_.notify_all();
}

void Answers::Settle() {
  std::unique_lock lock(building_);
  built_.wait(lock, [&] { return stopping_ || builtGeneration_ >= settledGeneration_; });
}

void Answers::Prebuild(uint64_t generation) {
  try {
    // The snapshot first, under the guard its readers hold: a change waits
    // for the build rather than meet it.
    store::Store::ReadGuard guard(store_);
    if (store_.DataGeneration() != generation) return;
    WarmCaches(store_);
  } catch (const std::exception&) {
    // Built by the first reader instead; WarmCaches said why.
  }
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
      if (store_.DataGeneration() != generation || stopping_) return;
      try {
        Response res;
        AnswerOf(*route, values, res, true);
      } catch (const std::exception& e) {
        log::Warn("An answer of " + route->path + " is left to its first reader: " + e.what());
      }
    }
    GiveBack(store_);
  }
}

void Answers::Prepare(uint64_t generation) {
  WaitLoaded();
  std::string stamp;
  if (!keptPath_.empty()) {
    // The tables hold the new generation's data, and no other change runs.
    try {
      stamp = DataStamp(store_);
    } catch (const std::exception& e) {
      log::Warn(std::string("The answers of this sync are not kept: ") + e.what());
    }
  }
  std::lock_guard lock(mutex_);
  prepared_ = {generation, std::move(stamp)};
}

void Answers::Published(uint64_t generation) {
  auto fresh = std::make_shared<Table>();
  fresh->generation = generation;
  std::shared_ptr<Table> old;
  std::lock_guard lock(mutex_);
  // Prepared by the same publication, just before.
  std::string stamp = prepared_.first == generation ? std::move(prepared_.second) : std::string();
  fresh->stamp = stamp;
  if (table_->generation >= generation) return;
  // The answers read from the file hold for a first publication of the same
  // data (a start's).
  if (std::exchange(fromFile_, false) && !stamp.empty() && stamp == table_->stamp) {
    fresh->slots = table_->slots;
    fresh->shares = table_->shares;
    // Readers built answers the file lacks before the start published.
    fresh->built = table_->built;
  }
  unclaimed_.clear();
  old = std::exchange(table_, std::move(fresh));
}

}  // namespace movra::http::cache
