// A reader of the records that `ledger csv` prints when every field of the
// format is wrapped in quoted(). That function encloses a field in double
// quotes and writes a quote inside it as \", but leaves a backslash as it
// is, so the text is not RFC 4180 and a field may end in a backslash: the
// payee `x\` is printed "x\". Fields may also hold commas and line breaks
// (a quoted commodity may contain "\n", which ledger turns into one).
//
// The one certainty is that a quote without a backslash before it is never
// inside a field. The quote that opens a field is therefore the nearest such
// quote before the quote that closes it, and reading each record from its
// closing quote backwards finds every field boundary without guessing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace movra::ledger::csv {

class Reader {
 public:
  // Reads records of exactly `fields` quoted fields, each record ended by a
  // line break (the last one may lack it). The text must outlive the reader;
  // it begins on line `firstLine` of the output it was taken from.
  Reader(std::string_view text, size_t fields, size_t firstLine = 1);

  // Reads the next record into fields, resizing it to the field count and
  // reusing its strings' storage (callers may move the strings out).
  // False at the end of the text and on an error (see error()).
  bool Next(std::vector<std::string>& fields);

  // The first error met, e.g. "record on line 3: expected 7 quoted fields".
  const std::optional<std::string>& error() const { return error_; }

  // Line on which the record last returned by Next() began.
  size_t line() const { return recordLine_; }

 private:
  bool Fail(size_t offset, const std::string& what);

  std::string_view text_;
  size_t fields_;
  // Offsets at which the records begin, in reverse order of the text.
  std::vector<size_t> starts_;
  std::vector<std::pair<size_t, size_t>> spans_;
  size_t pos_ = 0;
  size_t line_;
  size_t recordLine_ = 0;
  std::optional<std::string> error_;
};

}  // namespace movra::ledger::csv
