#include "ledger/ledger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "config/config.h"
#include "ledger/backends.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::ledger {

std::unique_ptr<Ledger> Cli(const config::Config& config) {
  if (config.String("ledger_cli") == "hledger")
    return std::make_unique<HLedgerCLI>(config.DefaultCurrency());
  return std::make_unique<LedgerCLI>();
}

ParseResult Ledger::Parse(const std::string& journalPath) const {
  ParseResult result;
  result.error =
      Read(journalPath, [&](Posting& p) { result.postings.push_back(std::move(p)); }, {});
  if (result.error) result.postings.clear();
  return result;
}

bool WriteJSON(json::Writer& w, const LedgerFileError& e) {
  return w.StartObject() && json::Key(w, "line_from") && w.Uint64(e.LineFrom) &&
         json::Key(w, "line_to") && w.Uint64(e.LineTo) && json::Key(w, "error") &&
         json::String(w, e.Error) && json::Key(w, "message") && json::String(w, e.Message) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<LedgerFileError>& errors) {
  if (!w.StartArray()) return false;
  for (const auto& e : errors)
    if (!WriteJSON(w, e)) return false;
  return w.EndArray();
}

namespace {

std::optional<std::chrono::milliseconds> limitFromEnvironment() {
  const char* text = std::getenv("MOVRA_PROGRAM_TIME_LIMIT");
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  if (*end != '\0' || !(seconds > 0) || seconds > 1e9)
    throw movra::Error(ErrorCode::InvalidInput,
                       std::string("MOVRA_PROGRAM_TIME_LIMIT is not a number of seconds: ") + text);
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

}  // namespace

std::chrono::milliseconds ParseTimeLimit() {
  return limitFromEnvironment().value_or(std::chrono::hours(1));
}

std::chrono::milliseconds ValidateTimeLimit() {
  return limitFromEnvironment().value_or(std::chrono::minutes(6));
}

process::Result RunProgram(const std::string& name, const std::vector<std::string>& args,
                           const process::Options& options) {
  process::Result run = process::Run(name, args, options);
  if (run.startError) throw movra::Error(ErrorCode::ExternalProgram, *run.startError);
  return run;
}

namespace {

// Reads a program's output on a thread of its own into memory, so that the
// program never waits on a full pipe while its reader parses or writes to
// the database, and hands it out as a Source.
class Pump {
 public:
  explicit Pump(process::Running& child) : child_(child), thread_([this] { pump(); }) {}
  ~Pump() {
    {
      std::lock_guard lock(mutex_);
      dropping_ = true;
    }
    space_.notify_all();
    thread_.join();
  }

  size_t Read(char* into, size_t capacity) {
    std::unique_lock lock(mutex_);
    data_.wait(lock, [&] { return !pieces_.empty() || ended_; });
    if (pieces_.empty()) return 0;
    std::string& front = pieces_.front();
    size_t n = std::min(capacity, front.size() - taken_);
    std::memcpy(into, front.data() + taken_, n);
    taken_ += n;
    held_ -= n;
    if (taken_ == front.size()) {
      pieces_.pop_front();
      taken_ = 0;
    }
    lock.unlock();
    space_.notify_one();
    return n;
  }

 private:
  // Past this much output waiting to be parsed, the program is made to
  // wait after all.
  static constexpr size_t kHeldLimit = 64 << 20;
  static constexpr size_t kPiece = 1 << 20;

  void pump() {
    std::vector<char> buffer(256 * 1024);
    while (size_t n = child_.Read(buffer.data(), buffer.size())) {
      std::unique_lock lock(mutex_);
      space_.wait(lock, [&] { return held_ < kHeldLimit || dropping_; });
      if (dropping_) continue;
      if (pieces_.empty() || pieces_.back().size() + n > kPiece) {
        pieces_.emplace_back();
        pieces_.back().reserve(std::max(n, kPiece));
      }
      pieces_.back().append(buffer.data(), n);
      held_ += n;
      lock.unlock();
      data_.notify_one();
    }
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    data_.notify_one();
  }

  process::Running& child_;
  std::mutex mutex_;
  std::condition_variable data_, space_;
  std::deque<std::string> pieces_;
  size_t taken_ = 0;
  size_t held_ = 0;
  bool ended_ = false;
  bool dropping_ = false;
  std::thread thread_;
};

}  // namespace

process::Result RunProgram(const std::string& name, const std::vector<std::string>& args,
                           const process::Options& options,
                           const std::function<void(const Source&)>& read) {
  process::Running child(name, args, options);
  {
    Pump pump(child);
    try {
      read([&](char* into, size_t capacity) { return pump.Read(into, capacity); });
    } catch (...) {
      // The pump ends at the end of the output, which the kill brings.
      child.Kill();
      throw;
    }
  }
  process::Result run = child.Finish();
  if (run.startError) throw movra::Error(ErrorCode::ExternalProgram, *run.startError);
  return run;
}

process::Result RunValidation(const std::string& name, std::vector<std::string> args) {
  return RunProgram(name, args, {ValidateTimeLimit(), process::MinimalEnvironment()});
}

ValidationResult ValidationFailure(const process::Result& run,
                                   std::vector<LedgerFileError> (*read)(std::string_view)) {
  ValidationResult result;
  if (run.timedOut)
    result.errors.push_back({0, 0, "", run.StatusText() + "\n"});
  else
    result.errors = read(run.err);
  result.error = run.StatusText();
  return result;
}

std::string FailureText(const process::Result& run) {
  return run.err.empty() || run.timedOut ? run.StatusText() : run.err;
}

uint64_t ReadLineNumber(std::string_view digits) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return n;
}

}  // namespace movra::ledger
