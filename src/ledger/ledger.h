// Journal backends: movra never parses a journal itself; it runs `ledger`
// or `hledger` and reads their output.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"

namespace movra::config {
class Config;
}

namespace movra::ledger {

// One problem found in a journal file, as the editor shows it.
struct LedgerFileError {
  uint64_t LineFrom = 0;
  uint64_t LineTo = 0;
  std::string Error;
  std::string Message;
};

bool WriteJSON(json::Writer& w, const LedgerFileError& e);
bool WriteJSON(json::Writer& w, const std::vector<LedgerFileError>& errors);

// The result of a parse: postings in the program's order, or an error text.
struct ParseResult {
  std::vector<Posting> postings;
  std::optional<std::string> error;
};

// The result of a validation: `error` is absent exactly when the file is valid.
struct ValidationResult {
  std::vector<LedgerFileError> errors;
  std::optional<std::string> error;
};

class Ledger {
 public:
  virtual ~Ledger() = default;
  virtual ParseResult Parse(const std::string& journalPath) const = 0;
  virtual ValidationResult ValidateFile(const std::string& journalPath) const = 0;
};

// The backend the configuration's `ledger_cli` selects: exactly "hledger"
// selects hledger, anything else ledger.
std::unique_ptr<Ledger> Cli(const config::Config& config);

}  // namespace movra::ledger
