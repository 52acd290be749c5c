#include "ledger/csv.h"

#include <cstring>

namespace movra::ledger::csv {
namespace {

constexpr const char* kBareQuote = "bare \" in non-quoted-field";
constexpr const char* kQuote = "extraneous or missing \" in quoted-field";

}  // namespace

bool Reader::fail(size_t line, size_t column, const char* what) {
  std::string where = "line " + std::to_string(line) + ", column " + std::to_string(column);
  if (line == recordLine_)
    error_ = "parse error on " + where + ": " + what;
  else
    error_ =
        "record on line " + std::to_string(recordLine_) + "; parse error on " + where + ": " + what;
  return false;
}

bool Reader::Next(std::vector<std::string>& fields) {
  if (error_) return false;
  const size_t n = text_.size();
  const char* data = text_.data();
  auto newLine = [&](size_t next) {
    ++line_;
    lineStart_ = next;
  };

  while (pos_ < n) {
    if (data[pos_] == '\n') {
      newLine(++pos_);
    } else if (data[pos_] == '\r' && pos_ + 1 < n && data[pos_ + 1] == '\n') {
      pos_ += 2;
      newLine(pos_);
    } else {
      break;
    }
  }
  if (pos_ >= n || (pos_ + 1 == n && data[pos_] == '\r')) return false;
  recordLine_ = line_;

  size_t count = 0;
  for (;;) {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();

    if (pos_ < n && data[pos_] == '"') {
      size_t openLine = line_, openColumn = pos_ - lineStart_ + 1;
      ++pos_;
      for (;;) {
        const void* hit = std::memchr(data + pos_, '"', n - pos_);
        if (!hit) return fail(openLine, openColumn, kQuote);
        size_t quote = size_t(static_cast<const char*>(hit) - data);
        field.append(data + pos_, quote - pos_);
        for (const char* nl = data + pos_;
             (nl = static_cast<const char*>(std::memchr(nl, '\n', size_t(data + quote - nl))));)
          newLine(size_t(++nl - data));
        pos_ = quote + 1;
        if (pos_ < n && data[pos_] == '"') {
          field += '"';
          ++pos_;
          continue;
        }
        break;
      }
      if (pos_ < n && data[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < n && data[pos_] == '\r' && (pos_ + 1 == n || data[pos_ + 1] == '\n')) ++pos_;
      if (pos_ < n && data[pos_] != '\n') return fail(line_, pos_ - lineStart_ + 1, kQuote);
    } else {
      size_t end = pos_;
      while (end < n && data[end] != ',' && data[end] != '\n') {
        if (data[end] == '"') return fail(line_, end - lineStart_ + 1, kBareQuote);
        ++end;
      }
      size_t fieldEnd = end;
      if (fieldEnd > pos_ && data[fieldEnd - 1] == '\r' && (end == n || data[end] == '\n'))
        --fieldEnd;
      field.assign(data + pos_, fieldEnd - pos_);
      pos_ = end;
      if (pos_ < n && data[pos_] == ',') {
        ++pos_;
        continue;
      }
    }

    // The record ends here, at a line break or at the end of the text.
    if (pos_ < n && data[pos_] == '\n') newLine(++pos_);
    break;
  }
  fields.resize(count);

  if (expectedFields_ == 0) {
    expectedFields_ = count;
  } else if (count != expectedFields_) {
    error_ = "record on line " + std::to_string(recordLine_) + ": wrong number of fields";
    return false;
  }
  return true;
}

}  // namespace movra::ledger::csv
