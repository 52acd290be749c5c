// The two journal backends behind Ledger, and the readers of their output,
// which read it in pieces as it arrives and can be given captured text, so
// that they can be exercised without the programs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/process.h"

namespace movra::ledger {

// The address space that each run of a backend program may take unless
// the configuration sets one for all. A validation reads a text from a
// request: 8 GB, three times what checking a journal of a million postings
// takes (ledger balance 1.1 GB, hledger check 2.7 GB). Reading the journal
// itself takes far more (ledger csv 18.4 GB, hledger print 6.4 GB for the
// same journal): all of the machine's memory but 2 GB, and 8 GB at least.
struct MemoryLimits {
  uint64_t read = 0;
  uint64_t validate = 0;
};
inline constexpr uint64_t kValidateMemoryLimit = uint64_t(8) << 30;
MemoryLimits DefaultMemoryLimits();

// Drives `ledger`: postings from its CSV report, errors from `balance`.
class LedgerCLI : public Ledger {
 public:
  explicit LedgerCLI(MemoryLimits limits = DefaultMemoryLimits()) : limits_(limits) {}
  std::optional<std::string> Read(const std::string& journalPath, const PostingSink& add,
                                  const Started& started) const override;
  ValidationResult ValidateFile(const std::string& journalPath) const override;

 private:
  MemoryLimits limits_;
};

// Drives `hledger`: postings from `print -Ojson`, errors from `check`.
class HLedgerCLI : public Ledger {
 public:
  // Amount lists without amounts are zeros in this currency.
  explicit HLedgerCLI(std::string currency = "INR", MemoryLimits limits = DefaultMemoryLimits())
      : currency_(std::move(currency)), limits_(limits) {}
  std::optional<std::string> Read(const std::string& journalPath, const PostingSink& add,
                                  const Started& started) const override;
  ValidationResult ValidateFile(const std::string& journalPath) const override;

 private:
  std::string currency_;
  MemoryLimits limits_;
};

// The CSV format text that LedgerCLI passes to `ledger csv`.
extern const char* const kLedgerCSVFormat;

// Fills `into` with up to `capacity` bytes of a program's output, waiting
// for them; 0 at its end.
using Source = std::function<size_t(char* into, size_t capacity)>;

// Reads the standard output of `ledger csv` with kLedgerCSVFormat in the
// pieces in which it arrives, handing over the postings of the records
// read so far once `batch` bytes wait; the postings and the error are those
// of reading the whole text at once.
class LedgerCSVReader {
 public:
  explicit LedgerCSVReader(PostingSink add, size_t batch = 256 * 1024);
  void Feed(std::string_view piece);
  // Reads what is left; the error of the whole text, if any.
  std::optional<std::string> Finish();

 private:
  bool ReadRecords(size_t end);

  PostingSink add_;
  size_t batch_;
  std::string buffer_;
  // Where buffer_ has been searched for a record boundary.
  size_t scanned_ = 0;
  // The line of the output on which buffer_ begins.
  size_t line_ = 1;
  // A record that is not of the form was met: the rest is read at the end,
  // as one text, so that the error is the one the whole text gives.
  bool holdRest_ = false;
  std::optional<std::string> fieldError_;
  std::vector<std::string> fields_;
  Posting posting_;
  model::posting::Names names_;
  std::string note_;
};

// Postings from the standard output of `ledger csv` with kLedgerCSVFormat.
ParseResult ReadLedgerCSV(std::string_view output);
// Errors from the standard error of a failed `ledger balance`.
std::vector<LedgerFileError> ReadLedgerErrors(std::string_view text);

// Reads the standard output of `hledger print -Ojson` from `source` as a
// stream, one transaction in memory at a time, and hands over its postings;
// the error is the one that parsing the whole text at once gives.
std::optional<std::string> ReadHLedgerJSON(const Source& source, const PostingSink& add,
                                           const std::string& currency);
// Postings from the captured standard output of `hledger print -Ojson`.
ParseResult ReadHLedgerJSON(std::string_view output, const std::string& currency = "INR");
// Errors from the standard error of a failed `hledger check`.
std::vector<LedgerFileError> ReadHLedgerErrors(std::string_view text);

// How long a backend program may run: far beyond what `ledger csv` or
// `hledger print` need for a journal of a million postings, and a tenth of
// that for a validation, whose text comes from a request. The environment
// variable MOVRA_PROGRAM_TIME_LIMIT (seconds, fractions allowed) replaces
// both, so that tests can reach them.
std::chrono::milliseconds ParseTimeLimit();
std::chrono::milliseconds ValidateTimeLimit();

// Runs a backend program; one that cannot be started (not on PATH, or
// refused by the system) is fatal with the start error's text.
process::Result RunProgram(const std::string& name, const std::vector<std::string>& args,
                           const process::Options& options);

// Runs a backend program as the other RunProgram does, and hands `read` a
// source of its standard output while it runs; what `read` leaves unread is
// drained after it returns.
process::Result RunProgram(const std::string& name, const std::vector<std::string>& args,
                           const process::Options& options,
                           const std::function<void(const Source&)>& read);

// Runs a validation in the minimal environment, so that no init file or
// option variable of the user's shell applies to text that a request sent,
// within the time limit of validations and the memory limit given.
process::Result RunValidation(const std::string& name, std::vector<std::string> args,
                              uint64_t memoryLimit);

// The list a failed validation run yields: the errors `read` finds in its
// standard error, or, for a run stopped at the time or memory limit, one
// error that says so.
ValidationResult ValidationFailure(const process::Result& run,
                                   std::vector<LedgerFileError> (*read)(std::string_view));

// The error text of a failed Parse run: the program's standard error as it
// is, or its exit status when it wrote nothing; for a run stopped at a
// limit, which limit first.
std::string FailureText(const process::Result& run);

// A line number in decimal; 0 when the text is no such number.
uint64_t ReadLineNumber(std::string_view digits);

// Sets `note` to a posting's note as both backends give it: the lines of the
// transaction's comment, then those of the posting's own, each without the
// blanks around it, joined by line breaks, empty lines left out. ledger keeps
// the blank after a comment's ';' and hledger the line break at its end; the
// note is the same for both.
void JoinNote(std::string_view transaction, std::string_view posting, std::string& note);

}  // namespace movra::ledger
