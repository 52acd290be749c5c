#include <re2/re2.h>

#include <algorithm>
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
    "%(quoted(to_int(scrub(market(amount,date) * 100000)))),%(quoted(xact.id)),"
    "%(quoted(xact.note)),%(quoted(post.note))\n";

namespace {

constexpr size_t kFields = 9;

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

// The posting of one record's fields, or the error that the record's text gives.
std::optional<std::string> toPosting(std::vector<std::string>& fields, size_t line,
                                     model::posting::Names& names, std::string& note, Posting& p) {
  auto date = timetext::ParseDay(fields[0], '/');
  if (!date) return recordError(line, "cannot parse date \"" + fields[0] + "\"");
  auto quantity = parseFloat(fields[4]);
  if (!quantity) return recordError(line, "cannot parse quantity \"" + fields[4] + "\"");
  auto amount = parseFloat(fields[5]);
  if (!amount) return recordError(line, "cannot parse amount \"" + fields[5] + "\"");
  p.Date = *date;
  p.Payee = names.Of(fields[1]);
  p.Account = names.Of(fields[2]);
  p.Commodity = names.Of(fields[3]);
  p.Quantity = *quantity;
  p.Amount = *amount / 100000;
  // Swapped rather than moved, so that both sides keep their storage for
  // the next record.
  p.TransactionID.swap(fields[6]);
  // ledger's note of a posting is its own comment followed by that of its
  // transaction.
  std::string_view transaction = fields[7], posting = fields[8];
  if (!transaction.empty() && posting.ends_with(transaction))
    posting.remove_suffix(transaction.size());
  if (transaction.empty() && posting.empty()) {
    p.Note = model::posting::Name();
  } else {
    JoinNote(transaction, posting, note);
    p.Note = names.Of(note);
  }
  return std::nullopt;
}

// The offset after the last record boundary in text that the rest of the
// output cannot move, or 0; line breaks before `floor` are not looked at
// again. A quote without a backslash before it is always
// a field's opening or closing quote; one after a line break that is
// followed by anything but a comma or a line break cannot be a closing
// quote, so it opens a record's first field.
size_t lastRecordStart(std::string_view text, size_t floor) {
  for (size_t end = text.size(); end >= floor + 3;) {
    const void* hit = ::memrchr(text.data() + floor, '\n', end - 2 - floor);
    if (!hit) return 0;
    size_t at = size_t(static_cast<const char*>(hit) - text.data());
    if (text[at + 1] == '"' && text[at + 2] != ',' && text[at + 2] != '\n') return at + 1;
    end = at + 2;
  }
  return 0;
}

}  // namespace

LedgerCSVReader::LedgerCSVReader(PostingSink add, size_t batch)
    : add_(std::move(add)), batch_(std::max<size_t>(1, batch)) {}

void LedgerCSVReader::Feed(std::string_view piece) {
  buffer_.append(piece);
  if (holdRest_ || buffer_.size() < batch_) return;
  size_t end = lastRecordStart(buffer_, scanned_);
  scanned_ = buffer_.size() < 2 ? 0 : buffer_.size() - 2;
  if (end == 0) return;
  if (!ReadRecords(end)) {
    holdRest_ = true;
    return;
  }
  line_ += size_t(std::count(buffer_.begin(), buffer_.begin() + long(end), '\n'));
  buffer_.erase(0, end);
  scanned_ -= end;
}

std::optional<std::string> LedgerCSVReader::Finish() {
  if (!ReadRecords(buffer_.size())) return csv::Reader(buffer_, kFields, line_).error();
  buffer_.clear();
  return fieldError_;
}

// Reads the records of buffer_[0, end); false, with nothing handed over,
// when the text is not such records. After a field that cannot be read the
// records are only checked for their form.
bool LedgerCSVReader::ReadRecords(size_t end) {
  csv::Reader reader(std::string_view(buffer_).substr(0, end), kFields, line_);
  if (reader.error()) return false;
  while (!fieldError_ && reader.Next(fields_)) {
    fieldError_ = toPosting(fields_, reader.line(), names_, note_, posting_);
    if (!fieldError_) add_(posting_);
  }
  return true;
}

ParseResult ReadLedgerCSV(std::string_view output) {
  ParseResult result;
  LedgerCSVReader reader([&](Posting& p) { result.postings.push_back(std::move(p)); });
  reader.Feed(output);
  result.error = reader.Finish();
  if (result.error) result.postings.clear();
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

std::optional<std::string> LedgerCLI::Read(const std::string& journalPath, const PostingSink& add,
                                           const Started& started) const {
  LedgerCSVReader reader(add);
  std::optional<std::string> error;
  process::Result run =
      RunProgram("ledger", {"-f", journalPath, "csv", "--csv-format", kLedgerCSVFormat},
                 {ParseTimeLimit(), std::nullopt, limits_.read}, [&](const Source& source) {
                   if (started) started();
                   std::string piece(64 * 1024, '\0');
                   while (size_t n = source(piece.data(), piece.size()))
                     reader.Feed({piece.data(), n});
                   // Read while ledger frees its memory and exits, which
                   // can take it a second after its last line.
                   error = reader.Finish();
                 });
  if (!run.Succeeded()) throw movra::Error(ErrorCode::ExternalProgram, FailureText(run));
  return error;
}

ValidationResult LedgerCLI::ValidateFile(const std::string& journalPath) const {
  // ledger's --args-only: no init file and no LEDGER_* variable takes part.
  process::Result run =
      RunValidation("ledger", {"--args-only", "-f", journalPath, "balance"}, limits_.validate);
  if (run.Succeeded()) return {};
  return ValidationFailure(run, ReadLedgerErrors);
}

}  // namespace movra::ledger
