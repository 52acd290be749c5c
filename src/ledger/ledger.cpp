/*
 * Chooses the journal backend and holds what both backends share: limits, running the program, and
 * turning its outcome into results or error text. A read streams the child's output through a
 * callback while it runs, whereas a validation waits for the finished result and parses its
 * standard error. A program that cannot be started throws from either form of RunProgram; other
 * failures stay in the returned result for the caller to judge.
 */
#include "ledger/ledger.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "config/config.h"
#include "ledger/backends.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::ledger {

std::unique_ptr<Ledger> Cli(const config::Config& config) {
  MemoryLimits limits = DefaultMemoryLimits();
  limits.read = config.ProgramMemoryLimit(limits.read);
  limits.validate = config.ProgramMemoryLimit(limits.validate);
  if (config.LedgerCli() == config::Backend::HLedger)
    return std::make_unique<HLedgerCLI>(config.DefaultCurrency(), limits);
  return std::make_unique<LedgerCLI>(limits);
}

ParseResult Ledger::Parse(const std::string& journalPath) const {
  ParseResult result;
  result.error =
      Read(journalPath, [&](Posting& p) { result.postings.push_back(std::move(p)); }, {});
  // Postings arrive before a later fault is known, so those already collected are dropped here.
  if (result.error) result.postings.clear();
  return result;
}

bool WriteJSON(json::Writer& w, const LedgerFileError& e) {
  // The chain stops at the first failed write and leaves the object unclosed, so after false the
  // output is incomplete.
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
  // Text without a number leaves end at its first character, which fails the first test. The
  // negated comparison also rejects NaN, and the upper bound keeps the conversion to milliseconds
  // in range.
  if (*end != '\0' || !(seconds > 0) || seconds > 1e9)
    throw movra::Error(ErrorCode::InvalidInput,
                       std::string("MOVRA_PROGRAM_TIME_LIMIT is not a number of seconds: ") + text);
  // A tiny limit such as 0.0004 seconds rounds to 0, so it is raised to 1 millisecond.
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

}  // namespace

MemoryLimits DefaultMemoryLimits() {
  long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which counts as 0 here. The comparison below then keeps the
  // unsigned subtraction from wrapping: 16 GiB leaves 14, while 2 GiB or less falls back to
  // kValidateMemoryLimit.
  uint64_t machine = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
  uint64_t spare = uint64_t(2) << 30;
  return {std::max(kValidateMemoryLimit, machine > spare ? machine - spare : 0),
          kValidateMemoryLimit};
}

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

process::Result RunProgram(const std::string& name, const std::vector<std::string>& args,
                           const process::Options& options,
                           const std::function<void(const Source&)>& read) {
  process::Running child(name, args, options);
  // The callback runs before startError is checked, so what it produced counts only if this
  // function returns.
  read([&](char* into, size_t capacity) { return child.Read(into, capacity); });
  process::Result run = child.Finish();
  if (run.startError) throw movra::Error(ErrorCode::ExternalProgram, *run.startError);
  return run;
}

process::Result RunValidation(const std::string& name, std::vector<std::string> args,
                              uint64_t memoryLimit) {
  return RunProgram(name, args, {ValidateTimeLimit(), process::MinimalEnvironment(), memoryLimit});
}

ValidationResult ValidationFailure(const process::Result& run,
                                   std::vector<LedgerFileError> (*read)(std::string_view)) {
  ValidationResult result;
  // A run cut short may leave partial error text, so its status becomes the single entry, with 0
  // for both lines.
  if (run.timedOut || run.OutOfMemory())
    result.errors.push_back({0, 0, "", run.StatusText() + "\n"});
  else
    result.errors = read(run.err);
  // Set even when no error could be read from the text, so an unrecognised failure still counts as
  // invalid.
  result.error = run.StatusText();
  result.output = run.err;
  return result;
}

std::string FailureText(const process::Result& run) {
  if (run.OutOfMemory()) return run.StatusText() + (run.err.empty() ? "" : "\n" + run.err);
  return run.err.empty() || run.timedOut ? run.StatusText() : run.err;
}

uint64_t ReadLineNumber(std::string_view digits) {
  uint64_t n = 0;
  // Empty, overflowing or partly numeric text such as "12:5" gives 0.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return n;
}

namespace {

void appendLines(std::string_view text, std::string& note) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a last line break, end is npos and end + 1 would wrap to 0, so the loop would never
    // finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (line.empty()) continue;
    // The separator goes only between kept lines: "a", a blank line and "b" give "a\nb".
    if (!note.empty()) note += '\n';
    note.append(line);
  }
}

}  // namespace

// Neither view may point into note, which is cleared first.
void JoinNote(std::string_view transaction, std::string_view posting, std::string& note) {
  note.clear();
  appendLines(transaction, note);
  appendLines(posting, note);
}

}  // namespace movra::ledger
