// The two journal backends behind Ledger, and the readers of their output,
// which take the captured text so that they can be exercised without the
// programs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/process.h"

namespace movra::ledger {

// Drives `ledger`: postings from its CSV report, errors from `balance`.
class LedgerCLI : public Ledger {
 public:
  ParseResult Parse(const std::string& journalPath) const override;
  ValidationResult ValidateFile(const std::string& journalPath) const override;
};

// Drives `hledger`: postings from `print -Ojson`, errors from `check`.
class HLedgerCLI : public Ledger {
 public:
  // Amount lists without amounts are zeros in this currency.
  explicit HLedgerCLI(std::string currency = "INR") : currency_(std::move(currency)) {}
  ParseResult Parse(const std::string& journalPath) const override;
  ValidationResult ValidateFile(const std::string& journalPath) const override;

 private:
  std::string currency_;
};

// The CSV format text that LedgerCLI passes to `ledger csv`.
extern const char* const kLedgerCSVFormat;

// Postings from the standard output of `ledger csv` with kLedgerCSVFormat.
ParseResult ReadLedgerCSV(std::string_view output);
// Errors from the standard error of a failed `ledger balance`.
std::vector<LedgerFileError> ReadLedgerErrors(std::string_view text);

// Postings from the standard output of `hledger print -Ojson`; the text is
// taken by value and parsed in place.
ParseResult ReadHLedgerJSON(std::string output, const std::string& currency = "INR");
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

// Runs a validation in the minimal environment, so that no init file or
// option variable of the user's shell applies to text that a request sent,
// within the time limit of validations.
process::Result RunValidation(const std::string& name, std::vector<std::string> args);

// The list a failed validation run yields: the errors `read` finds in its
// standard error, or, for a run stopped at the time limit, one error that
// says so.
ValidationResult ValidationFailure(const process::Result& run,
                                   std::vector<LedgerFileError> (*read)(std::string_view));

// The error text of a failed Parse run: the program's standard error as it
// is, or its exit status when it wrote nothing (a child killed for memory).
std::string FailureText(const process::Result& run);

// A line number in decimal; 0 when the text is no such number.
uint64_t ReadLineNumber(std::string_view digits);

}  // namespace movra::ledger
