#include "store/store.h"

namespace movra::store {

Store::Store(std::shared_ptr<db::Database> db, config::Config config)
    : db_(std::move(db)), config_(std::move(config)) {}

void Store::ResetCaches() {
  interest_.Reset();
  prices_.Reset();
  prediction_.Reset();
  std::lock_guard lock(snapshot_.mutex);
  snapshot_.snapshot.reset();
}

Store::ReadGuard::ReadGuard(Store& store) : store_(store) {
  { std::lock_guard pass(store_.turnstile_); }
  store_.data_.lock_shared();
}

Store::ReadGuard::~ReadGuard() { store_.data_.unlock_shared(); }

void Store::RunExclusive(const std::function<void()>& change) {
  std::lock_guard turnstile(turnstile_);
  std::unique_lock exclusive(data_);
  struct Reset {
    Store& store;
    ~Reset() { store.ResetCaches(); }
  } reset{*this};
  change();
}

}  // namespace movra::store
