// The two journal backends behind Ledger, and the readers of their output,
// which take the captured text so that they can be exercised without the
// programs.
#pragma once

#include <string>
#include <string_view>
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
  ParseResult Parse(const std::string& journalPath) const override;
  ValidationResult ValidateFile(const std::string& journalPath) const override;
};

// The CSV format text that LedgerCLI passes to `ledger csv`.
extern const char* const kLedgerCSVFormat;

// Postings from the standard output of `ledger csv` with kLedgerCSVFormat.
ParseResult ReadLedgerCSV(std::string_view output);
// Errors from the standard error of a failed `ledger balance`.
std::vector<LedgerFileError> ReadLedgerErrors(std::string_view text);

// Postings from the standard output of `hledger print -Ojson`; the text is
// taken by value and parsed in place.
ParseResult ReadHLedgerJSON(std::string output);
// Errors from the standard error of a failed `hledger check`.
std::vector<LedgerFileError> ReadHLedgerErrors(std::string_view text);

// Runs a backend program; one that cannot be started (not on PATH, or
// refused by the system) is fatal with the start error's text.
process::Result RunProgram(const std::string& name, const std::vector<std::string>& args);

// The error text of a failed Parse run: the program's standard error as it
// is, or its exit status when it wrote nothing (a child killed for memory).
std::string FailureText(const process::Result& run);

// A line number in decimal; 0 when the text is no such number.
uint64_t ReadLineNumber(std::string_view digits);

}  // namespace movra::ledger
