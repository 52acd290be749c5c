#include <re2/re2.h>

#include <algorithm>
#include <charconv>

#include "ledger/backends.h"
#include "ledger/csv.h"
#include "log/log.h"
#include "utils/error.h"
#include "utils/time.h"

namespace movra::ledger {

const char* const kLedgerCSVFormat =
    "%(quoted(date)),%(quoted(payee)),%(quoted(display_account)),"
    "%(quoted(commodity(scrub(display_amount)))),%(quoted(quantity(scrub(display_amount)))),"
    "%(quoted(to_int(scrub(market(amount,date) * 100000)))),%(quoted(xact.id))\n";

namespace {

constexpr size_t kFields = 7;

std::optional<double> parseFloat(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

std::string recordError(size_t line, const std::string& what) {
  return "record on line " + std::to_string(line) + ": " + what;
}

}  // namespace

ParseResult ReadLedgerCSV(std::string_view output) {
  ParseResult result;
  size_t lines = size_t(std::count(output.begin(), output.end(), '\n'));
  std::vector<Posting> postings;
  postings.reserve(lines);
  csv::Reader reader(output, kFields);
  std::vector<std::string> fields;
  while (reader.Next(fields)) {
    auto date = timetext::ParseDay(fields[0], '/');
    if (!date) {
      result.error = recordError(reader.line(), "cannot parse date \"" + fields[0] + "\"");
      return result;
    }
    auto quantity = parseFloat(fields[4]);
    if (!quantity) {
      result.error = recordError(reader.line(), "cannot parse quantity \"" + fields[4] + "\"");
      return result;
    }
    auto amount = parseFloat(fields[5]);
    if (!amount) {
      result.error = recordError(reader.line(), "cannot parse amount \"" + fields[5] + "\"");
      return result;
    }
    Posting& p = postings.emplace_back();
    p.Date = *date;
    p.Payee = std::move(fields[1]);
    p.Account = std::move(fields[2]);
    p.Commodity = std::move(fields[3]);
    p.Quantity = *quantity;
    p.Amount = *amount / 100000;
    p.TransactionID = std::move(fields[6]);
  }
  if (reader.error()) {
    result.error = *reader.error();
    return result;
  }
  result.postings = std::move(postings);
  return result;
}

std::vector<LedgerFileError> ReadLedgerErrors(std::string_view text) {
  static const RE2 pattern(
      R"re((?m)While parsing file "[^"]+", line ([0-9]+):\s*\n(?:(?:While|>).*\n)*((?:.*\n)*?Error: .*\n))re");
  std::vector<LedgerFileError> errors;
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece line, message;
  while (RE2::FindAndConsume(&input, pattern, &line, &message)) {
    LedgerFileError& e = errors.emplace_back();
    e.LineFrom = e.LineTo = ReadLineNumber(std::string_view(line.data(), line.size()));
    e.Message.assign(message.data(), message.size());
  }
  return errors;
}

ParseResult LedgerCLI::Parse(const std::string& journalPath) const {
  process::Result run =
      RunProgram("ledger", {"-f", journalPath, "csv", "--csv-format", kLedgerCSVFormat},
                 {ParseTimeLimit(), std::nullopt});
  if (!run.Succeeded()) throw movra::Error(ErrorCode::ExternalProgram, FailureText(run));
  return ReadLedgerCSV(run.out);
}

ValidationResult LedgerCLI::ValidateFile(const std::string& journalPath) const {
  // ledger's --args-only: no init file and no LEDGER_* variable takes part.
  process::Result run = RunValidation("ledger", {"--args-only", "-f", journalPath, "balance"});
  if (run.Succeeded()) return {};
  return ValidationFailure(run, ReadLedgerErrors);
}

}  // namespace movra::ledger
