#include "ledger/csv.h"

#include <algorithm>
#include <cstring>

namespace movra::ledger::csv {
namespace {

using Span = std::pair<size_t, size_t>;

// The quote at or before `from` that has no backslash before it; npos when
// there is none at or after `floor`.
size_t bareQuoteBefore(std::string_view text, size_t floor, size_t from) {
  const char* data = text.data();
  for (size_t limit = from + 1; limit > floor;) {
    const void* hit = ::memrchr(data + floor, '"', limit - floor);
    if (!hit) return std::string_view::npos;
    size_t at = size_t(static_cast<const char*>(hit) - data);
    if (at == 0 || data[at - 1] != '\\') return at;
    limit = at;
  }
  return std::string_view::npos;
}

// Finds the fields of the record whose closing quote is text[end - 1], from
// the last field to the first; `spans` (when given) receives their contents
// in text order. The offset of the record's opening quote, or npos when the
// text before `end` is no such record.
size_t splitBackwards(std::string_view text, size_t end, size_t count, Span* spans) {
  if (end == 0 || text[end - 1] != '"') return std::string_view::npos;
  size_t close = end - 1;
  for (size_t k = count; k-- > 0;) {
    if (close == 0) return std::string_view::npos;
    size_t open = bareQuoteBefore(text, 0, close - 1);
    if (open == std::string_view::npos) return std::string_view::npos;
    if (spans) spans[k] = {open + 1, close};
    if (k == 0) {
      if (open != 0 && text[open - 1] != '\n') return std::string_view::npos;
      return open;
    }
    if (open < 2 || text[open - 1] != ',' || text[open - 2] != '"') return std::string_view::npos;
    close = open - 2;
  }
  return std::string_view::npos;
}

// A field's content with the backslash of every \" removed.
void decode(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  size_t at = 0;
  for (size_t quote; (quote = raw.find('"', at)) != std::string_view::npos; at = quote + 1) {
    out.append(raw.data() + at, quote - 1 - at);
    out += '"';
  }
  out.append(raw.data() + at, raw.size() - at);
}

size_t countLines(std::string_view text, size_t from, size_t to) {
  return size_t(std::count(text.begin() + long(from), text.begin() + long(to), '\n'));
}

}  // namespace

Reader::Reader(std::string_view text, size_t fields, size_t firstLine)
    : text_(text), fields_(fields), line_(firstLine) {
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  while (end > 0) {
    size_t start = splitBackwards(text, end, fields_, nullptr);
    if (start == std::string_view::npos) {
      Fail(end, "expected " + std::to_string(fields_) + " quoted fields");
      return;
    }
    starts_.push_back(start);
    if (start == 0) break;
    end = start - 1;
  }
}

bool Reader::Fail(size_t offset, const std::string& what) {
  starts_.clear();
  error_ = "record on line " + std::to_string(line_ + countLines(text_, 0, offset)) + ": " + what;
  return false;
}

bool Reader::Next(std::vector<std::string>& fields) {
  if (error_ || starts_.empty()) return false;
  size_t start = starts_.back();
  starts_.pop_back();
  size_t end = starts_.empty() ? text_.size() : starts_.back() - 1;
  if (end > start && text_[end - 1] == '\n') --end;
  line_ += countLines(text_, pos_, start);
  pos_ = start;
  recordLine_ = line_;

  spans_.resize(fields_);
  splitBackwards(text_, end, fields_, spans_.data());
  fields.resize(fields_);
  for (size_t k = 0; k < fields_; ++k)
    decode(text_.substr(spans_[k].first, spans_[k].second - spans_[k].first), fields[k]);
  return true;
}

}  // namespace movra::ledger::csv
