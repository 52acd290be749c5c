// A strict reader of comma-separated text (RFC 4180): fields may be
// enclosed in double quotes, a quote inside a quoted field is doubled, and a
// quoted field may span lines. Records end at a line break (LF or CRLF);
// empty lines are skipped. Every record must have as many fields as the
// first. A quote inside an unquoted field, a character after a closing
// quote, or an unterminated quoted field is an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra::ledger::csv {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Reads the next record into fields, resizing it to the field count and
  // reusing its strings' storage (callers may move the strings out).
  // False at the end of the text and on an error (see error()).
  bool Next(std::vector<std::string>& fields);

  // The first error met, e.g. "record on line 3: wrong number of fields".
  const std::optional<std::string>& error() const { return error_; }

  // 1-based line on which the record last returned by Next() began.
  size_t line() const { return recordLine_; }

 private:
  bool fail(size_t line, size_t column, const char* what);

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t lineStart_ = 0;
  size_t recordLine_ = 0;
  size_t expectedFields_ = 0;
  std::optional<std::string> error_;
};

}  // namespace movra::ledger::csv
