// The answers of the JSON report routes, kept per data generation: a
// route's answer is computed once per generation of the store's data (and
// per stretch of the clock in which the reports answer alike, per value of
// the query parameters it declares, per stamp of what else it reads), then
// sent as stored bytes with an entity tag (http/cache/answer.h), so that a
// client that already holds it gets a 304. Only the current generation's
// answers are kept, a route with parameters within bounds of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/cache/answer.h"
#include "http/cache/kept.h"
#include "store/store.h"
#include "utils/time.h"

namespace movra::http::cache {

// Computes a route's answer for the instant now into res. Readers are shut
// out of the store's tables while it runs, or the caller holds a read guard.
using Compute = std::function<void(store::Store& store, const Time& now, Response& res)>;

// The values of the query parameters a route declares, in their order (an
// absent parameter as empty).
using Values = std::vector<std::string>;
using ComputeWith =
    std::function<void(store::Store& store, const Values& values, const Time& now, Response& res)>;

// What a route's answer depends on besides the store's data and the clock.
struct Inputs {
  // Query parameters: each set of their values has an answer of its own.
  std::vector<std::string> Params;
  // A stamp of whatever else the answer reads, cheap to take (no file
  // contents read), taken before the answer is computed: a kept answer holds
  // while the stamp stays the same. None when the stamp cannot vouch for
  // what it was taken of (a file changed too lately for its times to show a
  // further change): that answer is sent, not kept.
  std::function<std::optional<std::string>(store::Store& store)> Stamp;
  // Held shared while the stamp is taken and the answer computed, before the
  // read guard. Prebuilding passes over the route while another holds it.
  std::shared_mutex* Unchanged = nullptr;
  // Routes with parameters keep at most this many answers, of at most this
  // many bytes in all; the least lately asked go first.
  size_t MaxAnswers = 32;
  size_t MaxBytes = size_t(4) << 20;
  // Whether a 404 is kept like a 200 (it says what the data does not hold);
  // every other status is sent as computed.
  bool KeepNotFound = false;
  // With prebuild: the values whose answers are built at each publication.
  std::function<std::vector<Values>(store::Store& store, const Time& now)> Prebuilt;
};

class Answers : public std::enable_shared_from_this<Answers> {
 public:
  // Follows the store's generations; the store must outlive the answers.
  // With prebuild (the serve command), each publication of the store builds
  // the new generation's snapshot and then every route's answer, so that
  // the first readers find them: for the first
  // publication (the start) before its caller goes on, for every later one
  // (a sync) on a thread of the answers' own once the caller went on, so
  // that a sync answers as soon as its data is published. A reader that
  // comes sooner computes the answer it asks for, or waits for the one
  // being computed; never is it answered from an older generation.
  // With keptPath, the answers are kept in that file as well, stamped with
  // the data they were built from (http/cache/kept.h): written once every
  // route's answer of a generation is built, again keepAfter after the last
  // answer a reader built (on a thread of the answers' own), and when the
  // answers end (Keep), and read back when the answers are created, so that
  // until the first publication, and past it when that publishes the same
  // data (a start), they are served from there.
  static std::shared_ptr<Answers> Create(
      store::Store& store, bool prebuild, std::string keptPath = {},
      std::chrono::milliseconds keepAfter = std::chrono::seconds(3));
  ~Answers();
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;

  // Writes the file when an answer was built since it was last written.
  void Keep();
  // Keep for every answers of the process that are kept in a file: a
  // server that stops keeps what it built.
  static void KeepAll();

  // Waits until the answers of every publication so far are built.
  void Settle();

  // The handler of the GET route of this path, whose answer is computed by
  // compute and depends on nothing but the store's data and the clock. An
  // answer other than 200 is sent as computed and not kept. Routes are
  // added before the server starts.
  Handler Route(std::string path, Compute compute);
  // The same for an answer that depends on inputs as well.
  Handler Route(std::string path, Inputs inputs, ComputeWith compute);

 private:
  struct Declared {
    std::string path;
    Inputs inputs;
    ComputeWith compute;
  };
  struct Slot {
    std::mutex mutex;  // held while the answer is computed
    std::shared_ptr<const Answer> answer;
    std::optional<std::string> stamp;  // of the answer
    size_t bytes = 0;                  // counted in its route's share
  };
  // The keys of a route with parameters, least lately asked first.
  struct Share {
    std::vector<std::string> keys;
    size_t bytes = 0;
  };
  struct Table {
    uint64_t generation = 0;
    std::string stamp;   // of the data, when the answers are kept in a file
    bool built = false;  // an answer was built since the file was written
    std::unordered_map<std::string, std::shared_ptr<Slot>> slots;
    std::unordered_map<const Declared*, Share> shares;
  };

  explicit Answers(store::Store& store);
  // The slot of the key in this generation; a slot of its own, kept
  // nowhere, for a generation that is not the table's: no longer current, or
  // not yet published to the answers (tabled false).
  std::shared_ptr<Slot> SlotOf(const Declared& route, const std::string& key, uint64_t generation,
                               bool& tabled);
  // Counts a kept answer in its route's share.
  void Bound(const Declared& route, const std::string& key, const std::shared_ptr<Slot>& slot,
             uint64_t generation);
  // Drops the route's least lately asked answers beyond its bounds (with
  // mutex_ held).
  void Trim(const Declared& route);
  // The answer of the current generation, from its slot or computed; none
  // when prebuild finds the route's lock taken.
  std::shared_ptr<const Answer> AnswerOf(const Declared& route, const Values& values, Response& res,
                                         bool prebuilding = false);
  // The answer computed; none when it is sent as computed (another status
  // than 200, or than 404 with keepNotFound). keep says whether it holds.
  // The reader's guard is let go once the answer is computed: it is
  // compressed from what the computation holds, with the snapshot kept
  // alive, so that a publication never waits for a large answer's
  // compression (and every reader behind it for the publication).
  std::shared_ptr<const Answer> Build(const std::string& path, const Compute& compute,
                                      bool keepNotFound, const Time& now, uint64_t generation,
                                      bool& keep, Response& res,
                                      std::optional<store::Store::ReadGuard>& guard);
  // The answers of this generation, while it is the current one.
  void Prebuild(uint64_t generation);
  // Builds the generation's answers and keeps them: at once for the first
  // publication, on the builder's thread for later ones.
  void Settled(uint64_t generation);
  void Build();  // the builder's thread
  // Builds and keeps the generation's answers without holding building_,
  // which lock holds before and after.
  void BuildWith(std::unique_lock<std::mutex>& lock, uint64_t generation);
  // The generation is about to be published: waits for the file's answers
  // and stamps the data.
  void Prepare(uint64_t generation);
  // The generation is published: its answers replace every older one.
  void Published(uint64_t generation);
  // Reads the file's answers into the table; waitLoaded waits for that.
  void Load();
  void WaitLoaded() const;
  // Puts the answers read from the file that belong to the route in the
  // table (with mutex_ held).
  void Claim(const Declared& route);
  // Writes the generation's answers to the file, when it is still current
  // and an answer was built since the last write.
  void Keep(uint64_t generation);
  // A reader built an answer the file lacks: the keeper writes it once no
  // other came for keepAfter_.
  void KeepLater();
  void Keeper();  // the keeper's thread

  store::Store& store_;
  const uint64_t instance_;             // tells apart the entity tags of two server runs
  std::atomic<uint64_t> unvouched_{0};  // counts the answers not kept
  std::mutex mutex_;                    // held for routes_ and table_
  std::vector<std::unique_ptr<Declared>> routes_;
  std::shared_ptr<Table> table_;
  std::string keptPath_;
  // The generation Prepare stamped, and its stamp.
  std::pair<uint64_t, std::string> prepared_;
  // Read from the file and not yet claimed by their routes.
  std::vector<KeptAnswer> unclaimed_;
  // Until the first publication: whether the table holds answers read from
  // the file, which that publication keeps when its data is theirs.
  bool fromFile_ = false;
  std::shared_future<void> loaded_;  // none without a file

  // The builder: the latest generation settled, the last one built.
  std::mutex building_;
  std::condition_variable wanted_, built_;
  uint64_t settledGeneration_ = 0, builtGeneration_ = 0;
  bool settledOnce_ = false;
  std::atomic<bool> stopping_{false};
  std::thread builder_;

  // The keeper: when the answers readers built are written.
  std::mutex later_;
  std::condition_variable laterWanted_;
  std::chrono::milliseconds keepAfter_{0};
  std::chrono::steady_clock::time_point keepAt_;
  bool keepWanted_ = false;
  std::thread keeper_;
  // Held while the file is written, by nothing a reader or a sync needs: one
  // writer at a time, each of the answers as they are then.
  std::mutex writing_;
};

}  // namespace movra::http::cache
