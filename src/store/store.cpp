#include "store/store.h"

#include <exception>
#include <string>

#include "db/db.h"
#include "log/log.h"
#include "model/cii/cii.h"
#include "model/portfolio/portfolio.h"
#include "model/price/price.h"
#include "query/query.h"
#include "utils/error.h"

namespace movra::store {

Store::Store(std::shared_ptr<db::Database> db, config::Config config)
    : db_(std::move(db)), config_(std::move(config)) {}

void Store::ResetCaches() {
  pending_.store(DataGeneration() + 1, std::memory_order_release);
  snapshot_.Reset();
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<const snapshot::Snapshot> Store::Current() {
  return snapshot_.Get([&] { return read(pending_.load(std::memory_order_acquire)); });
}

std::shared_ptr<const snapshot::Snapshot> Store::read(uint64_t generation) {
  snapshot::Tables tables;
  // Postings and prices in one read, so that a sync committing between the
  // two cannot pair old prices with new postings.
  db_->Read([&](db::Conn& conn) {
    tables.postings = query::Query::Init(*db_).All(conn);
    tables.prices = model::price::All(conn);
  });
  tables.ciis = model::cii::All(*db_);
  tables.portfolios = model::portfolio::All(*db_);
  return snapshot::Build(std::move(tables), config_, generation);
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
    // Copied so that the hook runs without journal_ held and may itself call JournalError or
    // SetJournalError without deadlock.
    hook = journalRead_;
  }
  if (hook) hook();
}

void Store::OnDescribeJournal(std::function<std::string()> describe) {
  std::lock_guard lock(journal_);
  describeJournal_ = std::move(describe);
}

std::string Store::DescribeJournal() const {
  std::function<std::string()> describe;
  {
    std::lock_guard lock(journal_);
    describe = describeJournal_;
  }
  return describe ? describe() : std::string();
}

Store::ReadGuard::ReadGuard(Store& store) : store_(store) {
  { std::lock_guard pass(store_.turnstile_); }
  store_.data_.lock_shared();
}

Store::ReadGuard::~ReadGuard() { store_.data_.unlock_shared(); }

void Store::OnPublish(Publication publication) {
  std::lock_guard publishing(publishing_);
  std::lock_guard turnstile(turnstile_);
  std::unique_lock exclusive(data_);
  publications_.push_back(std::move(publication));
}

void Store::Publish() { publish(nullptr); }

void Store::RunExclusive(const std::function<void()>& change) { publish(&change); }

void Store::publish(const std::function<void()>* change) {
  std::lock_guard publication(publishing_);
  std::exception_ptr failure;
  // Readers of a built snapshot compute from it alone: the tables may change
  // under them. Otherwise a reader could build the current generation's
  // snapshot meanwhile, and must meet the tables before the change or the
  // next generation, never what lies between.
  bool shutOut = change && !snapshot_.Built();
  std::unique_lock turnstile(turnstile_, std::defer_lock);
  std::unique_lock exclusive(data_, std::defer_lock);
  auto shut = [&] {
    turnstile.lock();
    exclusive.lock();
  };
  if (shutOut) shut();
  if (change) {
    try {
      (*change)();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // No other publication runs: the next generation is this one's.
  // The tables changed already: whatever a Prepare meets, the generation
  // still advances, so that readers never keep the old data.
  for (auto& p : publications_) {
    if (!p.Prepare) continue;
    try {
      p.Prepare(DataGeneration() + 1);
    } catch (...) {
      log::Error("Before publishing a change of the data: " + CurrentMessage());
    }
  }
  if (!shutOut) shut();
  pending_.store(DataGeneration() + 1, std::memory_order_release);
  snapshot_.Reset();
  uint64_t generation = generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
  std::vector<std::function<void(uint64_t)>> settled;
  for (auto& p : publications_) {
    if (p.Published) p.Published(generation);
    if (p.Settled) settled.push_back(p.Settled);
  }
  exclusive.unlock();
  turnstile.unlock();
  for (auto& then : settled) {
    // Each one runs whatever the others do; the change itself is done.
    try {
      then(generation);
    } catch (...) {
      log::Error("After a change of the data: " + CurrentMessage());
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace movra::store
