#include "store/store.h"

namespace movra::store {

Store::Store(std::shared_ptr<db::Database> db, config::Config config)
    : db_(std::move(db)), config_(std::move(config)) {}

void Store::ResetCaches() {
  interest_.Reset();
  prices_.Reset();
  prediction_.Reset();
  {
    std::lock_guard lock(snapshot_.mutex);
    snapshot_.snapshot.reset();
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<std::string> Store::JournalError() const {
  std::lock_guard lock(journal_);
  return journalError_;
}

void Store::SetJournalError(std::optional<std::string> error) {
  std::lock_guard lock(journal_);
  journalError_ = std::move(error);
}

void Store::OnJournalRead(std::function<void()> hook) {
  std::lock_guard lock(journal_);
  journalRead_ = std::move(hook);
}

void Store::JournalReading() {
  std::function<void()> hook;
  {
    std::lock_guard lock(journal_);
    hook = journalRead_;
  }
  if (hook) hook();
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
