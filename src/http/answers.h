// The answers of the JSON report routes, kept per data generation: a
// route's answer is computed once per generation of the store's data (and
// per stretch of the clock in which the reports answer alike, per value of
// the query parameters it declares, per stamp of what else it reads), then
// sent as stored bytes with an entity tag, so that a client that already
// holds it gets a 304. Only the current generation's answers are kept, and only
// compressed: at 130,000 postings the plain answers add up to more than a
// hundred megabytes, their brotli forms to about a tenth. The brotli form
// (what browsers take) is made with the answer, the gzip form when first
// asked, and the plain form is unpacked for each client that takes neither.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/message.h"
#include "json/json.h"
#include "utils/time.h"

namespace movra::store {
class Store;
}
namespace movra::service {
struct PriceCache;
}

namespace movra::http {

// The stretch of time around an instant in which every report answers as
// it does at that instant. Reports read the clock through the calendar day
// (UTC) and through comparisons with stored instants: journal dates, which
// are midnights, and price times, which can be any time of day. Within the
// open interval (From, Until) neither kind of boundary is crossed.
struct Window {
  Time From, Until;
  bool Holds(const Time& t) const { return From < t && t < Until; }
};
Window ClockWindow(const service::PriceCache& prices, const Time& now);

// Computes a route's answer for the instant now into res. Readers are shut
// out of the store's tables while it runs, or the caller holds a read guard.
using Compute = std::function<void(store::Store& store, const Time& now, Response& res)>;

// A JSON text made piece by piece: hands each piece to take in order, and
// returns false when the text cannot be written (a number JSON cannot carry,
// or take refused a piece).
using Pieces = std::function<bool(const json::Take& take)>;

// Answers status with the JSON text pieces makes. Inside a route's Compute
// the answer is compressed as the pieces come, so that the plain text is
// never held whole; elsewhere it is sent as it is made.
void ReplyPieces(Response& res, Pieces pieces, int status = 200);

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
  // With prebuild: the values whose answers are built at each publication.
  std::function<std::vector<Values>(store::Store& store, const Time& now)> Prebuilt;
};

class Answers : public std::enable_shared_from_this<Answers> {
 public:
  // Follows the store's generations; the store must outlive the answers.
  // With prebuild (the serve command), each publication of the store builds
  // the caches before the new generation is published and then, before the
  // publishing caller (a sync, the start) goes on, every route's answer, so
  // that the first readers find them; a reader that comes sooner computes
  // the answer it asks for, or waits for the one being computed.
  static std::shared_ptr<Answers> Create(store::Store& store, bool prebuild);

  // The handler of the GET route of this path, whose answer is computed by
  // compute and depends on nothing but the store's data and the clock. An
  // answer other than 200 is sent as computed and not kept. Routes are
  // added before the server starts.
  Handler Route(std::string path, Compute compute);
  // The same for an answer that depends on inputs as well.
  Handler Route(std::string path, Inputs inputs, ComputeWith compute);

  struct Answer;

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
    std::unordered_map<std::string, std::shared_ptr<Slot>> slots;
    std::unordered_map<const Declared*, Share> shares;
  };

  explicit Answers(store::Store& store);
  // The slot of the key in this generation; a slot of its own, kept
  // nowhere, for a generation that is no longer current.
  std::shared_ptr<Slot> slotOf(const Declared& route, const std::string& key, uint64_t generation);
  // Counts a kept answer in its route's share.
  void bound(const Declared& route, const std::string& key, const std::shared_ptr<Slot>& slot,
             uint64_t generation);
  // Drops the route's least lately asked answers beyond its bounds (with
  // mutex_ held).
  void trim(const Declared& route);
  // The answer of the current generation, from its slot or computed; none
  // when prebuild finds the route's lock taken.
  std::shared_ptr<const Answer> answer(const Declared& route, const Values& values, Response& res,
                                       bool prebuilding = false);
  std::shared_ptr<const Answer> build(const std::string& path, const Compute& compute,
                                      const Time& now, uint64_t generation, bool& keep,
                                      Response& res);
  // The answers of this generation, while it is the current one.
  void prebuild(uint64_t generation);
  // The generation is published: its answers replace every older one.
  void published(uint64_t generation);

  store::Store& store_;
  const uint64_t instance_;             // tells apart the entity tags of two server runs
  std::atomic<uint64_t> unvouched_{0};  // counts the answers not kept
  std::mutex mutex_;                    // held for routes_ and table_
  std::vector<std::unique_ptr<Declared>> routes_;
  std::shared_ptr<Table> table_;
};

// Builds the caches of the store's current tables (the posting snapshot, the
// prices, the interest postings, the account prediction). A failure is
// logged and thrown on.
void WarmCaches(store::Store& store);

}  // namespace movra::http
