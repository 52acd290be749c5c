/*
 * Cuts a whole text into records of fields, all held in memory. ReadAll asks a Reader for one
 * record after another and checks each width against the first record. The Reader keeps its place
 * in the text and takes fields off the front of a shrinking view of the current line, fetching
 * another line only when a quoted field is still open.
 */
#include "scraper/csv.h"

namespace movra::scraper::csv {
namespace {

// Works on a view, so the text must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next physical line with its line feed, CR LF folded to LF; empty at the end.
  std::string_view nextLine() {
    if (pos_ >= text_.size()) return {};
    size_t end = text_.find('\n', pos_);
    end = end == std::string_view::npos ? text_.size() : end + 1;
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end;
    ++lineNumber_;
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") {
      // The result views pending_, which the next CR LF line overwrites, so a caller that needs
      // the line longer must copy it.
      pending_ = std::string(line.substr(0, line.size() - 2)) + "\n";
      return pending_;
    }
    // The last line may end in a bare CR with no line feed after it; that CR is dropped too.
    if (!line.empty() && line.back() == '\r' && pos_ >= text_.size()) line.remove_suffix(1);
    return line;
  }

  // False at the end of the text; a record of the fields otherwise.
  bool readRecord(Record& record, int& startLine) {
    record.clear();
    std::string_view line;
    do {
      // A blank line still holds its line feed, so an empty view can only mean that the text is
      // used up.
      line = nextLine();
      if (line.empty()) return false;
    } while (line == "\n");
    // Taken before any field is read, because a quoted field that spans lines moves lineNumber_
    // on.
    startLine = lineNumber_;
    std::string current(line);  // the copy keeps the text when nextLine reuses its buffer
    std::string_view rest = current;

    while (true) {
      std::string field;
      // Only a quote in first place opens a quoted field. After a final comma the rest is empty or
      // a line feed, which gives one more empty field: "a," yields two.
      if (rest.empty() || rest.front() != '"') {
        size_t comma = rest.find(',');
        std::string_view raw = rest.substr(0, comma);
        if (comma == std::string_view::npos && !raw.empty() && raw.back() == '\n')
          raw.remove_suffix(1);
        record.emplace_back(raw);
        if (comma == std::string_view::npos) return true;
        rest.remove_prefix(comma + 1);
        continue;
      }
      rest.remove_prefix(1);
      while (true) {
        size_t quote = rest.find('"');
        if (quote != std::string_view::npos) {
          field.append(rest.substr(0, quote));
          rest.remove_prefix(quote + 1);
          // A doubled quote stands for one: "a""b" between quotes reads as a"b.
          if (!rest.empty() && rest.front() == '"') {
            field.push_back('"');
            rest.remove_prefix(1);
          } else if (!rest.empty() && rest.front() == ',') {
            rest.remove_prefix(1);
            record.push_back(std::move(field));
            break;
          } else if (rest.empty() || rest == "\n") {
            record.push_back(std::move(field));
            return true;
          } else {
            field.push_back('"');
          }
        } else if (!rest.empty()) {
          // The quoted field goes on in the next line.
          field.append(rest);
          std::string_view next = nextLine();
          if (next.empty()) {
            record.push_back(std::move(field));
            return true;
          }
          current.assign(next);
          rest = current;
        } else {
          record.push_back(std::move(field));
          return true;
        }
      }
    }
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int lineNumber_ = 0;
  std::string pending_;
};

}  // namespace

Result<std::vector<Record>> ReadAll(std::string_view text) {
  using R = Result<std::vector<Record>>;
  Reader reader(text);
  std::vector<Record> records;
  Record record;
  int line = 0;
  while (reader.readRecord(record, line)) {
    if (!records.empty() && record.size() != records.front().size())
      return R::Fail("record on line " + std::to_string(line) + ": wrong number of fields (" +
                     std::to_string(record.size()) + " instead of " +
                     std::to_string(records.front().size()) + ")");
    records.push_back(record);
  }
  return R::Ok(std::move(records));
}

}  // namespace movra::scraper::csv
