// Journal backends: movra never parses a journal itself; it runs `ledger`
// or `hledger` and reads their output.
#pragma once

#include <cstdint>
#include <functional>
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
  // What the program wrote to its standard error, for a failed run.
  std::string output;
};

// Takes each posting of a parse as it is read, in the program's order; it
// may keep the posting's contents.
using PostingSink = std::function<void(Posting&)>;

// Runs once the program has been started, before its output is read: work
// that can be done while the program reads the journal.
using Started = std::function<void()>;

class Ledger {
 public:
  virtual ~Ledger() = default;
  // Runs the program over the journal, calls `started` (when given) and
  // hands every posting to `add` while the program is still writing. A
  // failed program is fatal with its error text once it has ended. Output
  // that is not of the expected form gives the error text; postings before
  // the fault may have been handed over by then.
  virtual std::optional<std::string> Read(const std::string& journalPath, const PostingSink& add,
                                          const Started& started) const = 0;
  // Read's postings collected; none when there is an error.
  ParseResult Parse(const std::string& journalPath) const;
  virtual ValidationResult ValidateFile(const std::string& journalPath) const = 0;
};

// The backend the configuration's `ledger_cli` selects: exactly "hledger"
// selects hledger, anything else ledger.
std::unique_ptr<Ledger> Cli(const config::Config& config);

}  // namespace movra::ledger
