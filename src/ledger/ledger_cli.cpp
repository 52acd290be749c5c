#include <re2/re2.h>

#include <charconv>
#include <cstring>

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

ParseResult ReadLedgerCSV(std::string output) {
  ParseResult result;
  // ledger escapes a quote inside a quoted field as \" where CSV doubles it;
  // both are two characters, so the text is rewritten in place.
  size_t lines = 0;
  char* const end = output.data() + output.size();
  for (char* at = output.data();
       (at = static_cast<char*>(std::memchr(at, '\\', size_t(end - at))));) {
    if (++at != end && *at == '"') {
      at[-1] = '"';
      ++at;
    }
  }
  for (const char* at = output.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))); ++at)
    ++lines;

  std::vector<Posting> postings;
  postings.reserve(lines);
  csv::Reader reader(output);
  std::vector<std::string> fields;
  while (reader.Next(fields)) {
    if (fields.size() < kFields) {
      result.error =
          recordError(reader.line(), "expected " + std::to_string(kFields) + " fields, found " +
                                         std::to_string(fields.size()));
      return result;
    }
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
      RunProgram("ledger", {"-f", journalPath, "csv", "--csv-format", kLedgerCSVFormat});
  if (!run.Succeeded()) throw movra::Error(ErrorCode::ExternalProgram, FailureText(run));
  return ReadLedgerCSV(std::move(run.out));
}

ValidationResult LedgerCLI::ValidateFile(const std::string& journalPath) const {
  process::Result run = RunProgram("ledger", {"-f", journalPath, "balance"});
  ValidationResult result;
  if (run.Succeeded()) return result;
  result.errors = ReadLedgerErrors(run.err);
  result.error = run.StatusText();
  return result;
}

}  // namespace movra::ledger
