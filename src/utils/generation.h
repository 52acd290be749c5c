// A process-wide cache that is built once per generation (when published, or
// lazily by its first reader), and is immutable once built. Readers hold a shared_ptr to a complete
// value, so a reset never pulls data from under them; a reset installs a fresh unbuilt generation,
// and a build that was running at that moment can only publish into the generation it started in,
// which no later reader reaches.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace movra::utils {

template <class T>
class Generation {
 public:
  Generation() : slot_(std::make_shared<Slot>()) {}
  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;

  // The value of the current generation, built by build() (returning T, or
  // a std::shared_ptr<const T>) when this generation has none yet. Concurrent first readers wait
  // for a single build. A build that throws leaves the generation unbuilt, and the exception
  // reaches its caller; the next reader builds again.
  template <class Build>
  std::shared_ptr<const T> Get(Build&& build) {
    std::shared_ptr<Slot> slot = current();
    if (slot->ready.load(std::memory_order_acquire)) return slot->value;
    std::lock_guard building(slot->mutex);
    if (!slot->ready.load(std::memory_order_relaxed)) {
      using Built = std::decay_t<decltype(build())>;
      if constexpr (std::is_same_v<Built, std::shared_ptr<const T>>)
        slot->value = std::forward<Build>(build)();
      else
        slot->value = std::make_shared<const T>(std::forward<Build>(build)());
      slot->ready.store(true, std::memory_order_release);
    }
    return slot->value;
  }

  // Whether the current generation's value is built: from then on no reader
  // builds it.
  bool Built() { return current()->ready.load(std::memory_order_acquire); }

  // Starts a new generation with a value built beforehand.
  void Publish(std::shared_ptr<const T> value) {
    auto fresh = std::make_shared<Slot>();
    fresh->value = std::move(value);
    fresh->ready.store(true, std::memory_order_release);
    std::lock_guard lock(mutex_);
    slot_.swap(fresh);
  }

  // Discards the current generation; the next Get builds afresh.
  void Reset() {
    auto fresh = std::make_shared<Slot>();
    std::lock_guard lock(mutex_);
    slot_.swap(fresh);
  }

 private:
  struct Slot {
    std::mutex mutex;  // held while building
    std::atomic<bool> ready{false};
    std::shared_ptr<const T> value;  // written once, before ready is set
  };

  std::shared_ptr<Slot> current() {
    std::lock_guard lock(mutex_);
    return slot_;
  }

  std::mutex mutex_;
  std::shared_ptr<Slot> slot_;
};

}  // namespace movra::utils
