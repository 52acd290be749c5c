#include <rapidjson/reader.h>
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "json/json.h"
#include "ledger/backends.h"
#include "log/log.h"
#include "utils/error.h"
#include "utils/time.h"

namespace movra::ledger {
namespace {

using rapidjson::Value;

// The member at the end of a path of keys, each matched exactly or without
// regard to case; nullptr when any step is missing.
const Value* find(const Value& root, std::initializer_list<std::string_view> keys) {
  const Value* v = &root;
  for (auto key : keys) {
    v = json::FindMember(*v, key);
    if (!v) return nullptr;
  }
  return v;
}

double number(const Value* v) { return v && v->IsNumber() ? v->GetDouble() : 0; }

std::string text(const Value* v) {
  return v && v->IsString() ? std::string(v->GetString(), v->GetStringLength()) : std::string();
}

// hledger writes a commodity-less zero beside the real amounts of a posting
// that balances a zero posting; the real amount is the one that counts.
const Value* chooseAmount(const Value& amounts) {
  for (const auto& a : amounts.GetArray()) {
    if (!a.IsObject()) continue;
    if (!text(json::FindMember(a, "acommodity")).empty() ||
        number(find(a, {"aquantity", "floatingPoint"})) != 0)
      return &a;
  }
  return amounts.Empty() ? nullptr : &amounts[0];
}

// The value of a tag in a "ttags" or "ptags" list of [name, value] pairs;
// none when the tag is not there.
std::optional<std::string_view> tagValue(const Value& object, std::string_view list,
                                         std::string_view name) {
  const Value* tags = json::FindMember(object, list);
  if (!tags || !tags->IsArray()) return std::nullopt;
  for (const auto& tag : tags->GetArray()) {
    if (!tag.IsArray() || tag.Size() != 2 || !tag[0].IsString() || !tag[1].IsString()) continue;
    if (std::string_view(tag[0].GetString(), tag[0].GetStringLength()) == name)
      return std::string_view(tag[1].GetString(), tag[1].GetStringLength());
  }
  return std::nullopt;
}

// A comment without the tag that hledger's --auto adds to it ("modified: "
// on a transaction an automated rule changed, "generated-posting: = RULE"
// on the postings it made), which ledger's notes do not carry.
std::string_view withoutAddedTag(std::string_view comment, const std::string& tag) {
  if (comment == tag) return {};
  if (comment.ends_with(", " + tag)) comment.remove_suffix(tag.size() + 2);
  return comment;
}

std::string_view commentOf(const Value& object, std::string_view key) {
  const Value* comment = json::FindMember(object, key);
  if (!comment || !comment->IsString()) return {};
  return std::string_view(comment->GetString(), comment->GetStringLength());
}

std::string transactionError(size_t index, const std::string& what) {
  return "hledger JSON: transaction " + std::to_string(index + 1) + ": " + what;
}

void readLocation(std::string_view location, LedgerFileError& e) {
  static const RE2 range(R"re(^([0-9]+)-([0-9]+):?$)re");
  static const RE2 leading(R"re(^([0-9]+).*$)re");
  re2::StringPiece input(location.data(), location.size()), from, to;
  if (RE2::PartialMatch(input, range, &from, &to)) {
    e.LineFrom = ReadLineNumber(std::string_view(from.data(), from.size()));
    e.LineTo = ReadLineNumber(std::string_view(to.data(), to.size()));
  } else if (RE2::PartialMatch(input, leading, &from)) {
    e.LineFrom = e.LineTo = ReadLineNumber(std::string_view(from.data(), from.size()));
  }
}

}  // namespace

namespace {

// The postings of one element of the list of transactions, or the error
// that the element gives.
// The names of the postings it reads.
struct Names {
  model::posting::Names pool;
  std::string note;
};

std::optional<std::string> readTransaction(const Value& t, size_t i, const std::string& currency,
                                           const PostingSink& add, Names& names, Posting& p) {
  if (!t.IsObject()) return transactionError(i, "not a JSON object");
  const Value* tdate = json::FindMember(t, "tdate");
  std::optional<Time> date;
  if (tdate && tdate->IsString())
    date = timetext::ParseDay(std::string_view(tdate->GetString(), tdate->GetStringLength()), '-');
  if (!date) return transactionError(i, "cannot parse date \"" + text(tdate) + "\"");
  const Value* tindex = json::FindMember(t, "tindex");
  if (tindex && !tindex->IsInt64()) return transactionError(i, "\"tindex\" is not an integer");
  std::string id = std::to_string(tindex ? tindex->GetInt64() : 0);
  model::posting::Name payee = names.pool.Of(text(json::FindMember(t, "tdescription")));
  std::string_view comment = commentOf(t, "tcomment");
  if (auto modified = tagValue(t, "ttags", "modified"))
    comment = withoutAddedTag(comment, "modified: " + std::string(*modified));

  const Value* tpostings = json::FindMember(t, "tpostings");
  if (!tpostings || tpostings->IsNull()) return std::nullopt;
  if (!tpostings->IsArray()) return transactionError(i, "\"tpostings\" is not a list");
  for (const auto& jp : tpostings->GetArray()) {
    const Value* amounts = jp.IsObject() ? json::FindMember(jp, "pamount") : nullptr;
    if (!jp.IsObject() || (amounts && !amounts->IsArray() && !amounts->IsNull()))
      return transactionError(i, "a posting is not of the expected form");
    p.Date = *date;
    p.Payee = payee;
    p.Account = names.pool.Of(text(json::FindMember(jp, "paccount")));
    p.TransactionID = id;
    std::string_view own = commentOf(jp, "pcomment");
    if (auto rule = tagValue(jp, "ptags", "_generated-posting"))
      own = withoutAddedTag(own, "generated-posting: " + std::string(*rule));
    JoinNote(comment, own, names.note);
    p.Note = names.pool.Of(names.note);
    p.Quantity = 0;
    p.Amount = 0;
    const Value* amount = amounts && amounts->IsArray() ? chooseAmount(*amounts) : nullptr;
    if (!amount) {
      // An amount list without amounts is a zero in the home currency.
      p.Commodity = names.pool.Of(currency);
      add(p);
      continue;
    }
    p.Commodity = names.pool.Of(text(json::FindMember(*amount, "acommodity")));
    p.Quantity = number(find(*amount, {"aquantity", "floatingPoint"}));
    double price = number(find(*amount, {"aprice", "contents", "aquantity", "floatingPoint"}));
    if (price == 0) {
      p.Amount = p.Quantity;
    } else if (text(find(*amount, {"aprice", "tag"})) == "TotalPrice") {
      // A total price (@@) is the cost of the whole amount; it carries
      // the quantity's sign.
      double sign = p.Quantity > 0 ? 1 : (p.Quantity < 0 ? -1 : 0);
      p.Amount = std::fabs(price) * sign;
    } else {
      p.Amount = p.Quantity * price;
    }
    add(p);
  }
  return std::nullopt;
}

// A rapidjson input stream over a Source, read a buffer at a time.
class SourceStream {
 public:
  using Ch = char;
  explicit SourceStream(const Source& source) : source_(source), buffer_(256 * 1024) {}

  Ch Peek() { return at_ < end_ || fill() ? *at_ : '\0'; }
  Ch Take() { return at_ < end_ || fill() ? *at_++ : '\0'; }
  size_t Tell() const { return consumed_ + size_t(at_ - buffer_.data()); }

  // Writing is for in-place parsing only.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

 private:
  bool fill() {
    if (ended_) return false;
    consumed_ += size_t(end_ - buffer_.data());
    size_t n = source_(buffer_.data(), buffer_.size());
    at_ = buffer_.data();
    end_ = at_ + n;
    ended_ = n == 0;
    return !ended_;
  }

  // hledger indents its JSON, so that most of the text is spaces: the
  // parser finds this by the stream's type in place of its own, which
  // reads them a call at a time.
  friend void SkipWhitespace(SourceStream& is) {
    for (;;) {
      while (is.at_ < is.end_ &&
             (*is.at_ == ' ' || *is.at_ == '\n' || *is.at_ == '\r' || *is.at_ == '\t'))
        ++is.at_;
      if (is.at_ < is.end_ || !is.fill()) return;
    }
  }

  const Source& source_;
  std::vector<char> buffer_;
  const char* at_ = buffer_.data();
  const char* end_ = buffer_.data();
  size_t consumed_ = 0;
  bool ended_ = false;
};

// Takes the parser's events for the whole output and builds one element of
// the list of transactions at a time, which it reads once it is complete.
// After the first fault it only follows the text, so that a later syntax
// error is still the one reported, as for the whole text at once.
class TransactionReader
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TransactionReader> {
 public:
  TransactionReader(const std::string& currency, const PostingSink& add)
      : currency_(currency), add_(add) {}

  bool Null() { return scalar(Value()); }
  bool Bool(bool b) { return scalar(Value(b)); }
  bool Int(int i) { return scalar(Value(i)); }
  bool Uint(unsigned u) { return scalar(Value(u)); }
  bool Int64(int64_t i) { return scalar(Value(i)); }
  bool Uint64(uint64_t u) { return scalar(Value(u)); }
  bool Double(double d) { return scalar(Value(d)); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return building() ? scalar(Value(s, n, allocator_)) : scalar(Value());
  }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return String(s, n, copy); }
  bool StartObject() { return open(false); }
  bool StartArray() { return open(true); }
  bool EndObject(rapidjson::SizeType members) {
    if (depth_ >= 2 && building()) {
      Value object(rapidjson::kObjectType);
      size_t base = stack_.size() - 2 * size_t(members);
      for (size_t k = base; k < stack_.size(); k += 2)
        object.AddMember(stack_[k], stack_[k + 1], allocator_);
      stack_.resize(base);
      stack_.push_back(std::move(object));
    }
    return close();
  }
  bool EndArray(rapidjson::SizeType elements) {
    if (depth_ >= 2 && building()) {
      Value array(rapidjson::kArrayType);
      array.Reserve(elements, allocator_);
      size_t base = stack_.size() - size_t(elements);
      for (size_t k = base; k < stack_.size(); ++k) array.PushBack(stack_[k], allocator_);
      stack_.resize(base);
      stack_.push_back(std::move(array));
    }
    return close();
  }

  // Set when the text is not a list.
  bool notList = false;
  std::optional<std::string> error;

 private:
  // Inside an element of the list, before any fault.
  bool building() const { return depth_ >= 1 && !notList && !error; }

  bool scalar(Value v) {
    if (depth_ == 0) {
      notList = true;
      return true;
    }
    if (!building()) return true;
    stack_.push_back(std::move(v));
    if (depth_ == 1) element();
    return true;
  }
  bool open(bool array) {
    if (depth_ == 0 && !array) notList = true;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1 && building()) element();
    return true;
  }
  void element() {
    error = readTransaction(stack_.back(), index_++, currency_, add_, names_, posting_);
    stack_.clear();
    allocator_.Clear();
  }

  const std::string& currency_;
  const PostingSink& add_;
  rapidjson::MemoryPoolAllocator<> allocator_;
  std::vector<Value> stack_;
  size_t depth_ = 0;
  size_t index_ = 0;
  Posting posting_;
  Names names_;
};

}  // namespace

std::vector<LedgerFileError> ReadHLedgerErrors(std::string_view text) {
  static const RE2 current(R"re((?m)hledger: Error: [^:]*:([0-9:-]+)\n((?:.*\n)*))re");
  // hledger 1.25 words its errors differently: a parse error as
  // "hledger: FILE:LINE:COLUMN:" (after one "in file included from FILE,"
  // line per include level), an unbalanced transaction as
  // "hledger: "FILE" (lines FROM-TO)", a failed assertion as
  // "hledger: balance assertion: "FILE" (line LINE, column COLUMN)".
  static const RE2 older(
      R"re((?m)^hledger: (?:in file included from .*,\n)*)re"
      R"re((?:.*:([0-9]+:[0-9]+):|[^"\n]*"(?:[^"\\\n]|\\.)*" )re"
      R"re(\((?:line ([0-9]+)(?:, column [0-9]+)?|lines ([0-9]+-[0-9]+))\))\n((?:.*\n)*))re");

  std::vector<LedgerFileError> errors;
  re2::StringPiece input(text.data(), text.size()), location, message;
  while (RE2::FindAndConsume(&input, current, &location, &message)) {
    LedgerFileError& e = errors.emplace_back();
    readLocation(std::string_view(location.data(), location.size()), e);
    e.Message.assign(message.data(), message.size());
  }
  if (!errors.empty()) return errors;

  input = re2::StringPiece(text.data(), text.size());
  re2::StringPiece column, line, lines;
  while (RE2::FindAndConsume(&input, older, &column, &line, &lines, &message)) {
    LedgerFileError& e = errors.emplace_back();
    const re2::StringPiece& at = !column.empty() ? column : (!line.empty() ? line : lines);
    readLocation(std::string_view(at.data(), at.size()), e);
    e.Message.assign(message.data(), message.size());
  }
  return errors;
}

std::optional<std::string> ReadHLedgerJSON(const Source& source, const PostingSink& add,
                                           const std::string& currency) {
  SourceStream stream(source);
  TransactionReader transactions(currency, add);
  rapidjson::Reader reader;
  reader.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(stream,
                                                                                    transactions);
  if (reader.HasParseError())
    return "hledger JSON: " +
           json::ParseErrorText(reader.GetParseErrorCode(), reader.GetErrorOffset());
  if (transactions.notList) return "hledger JSON: not a list of transactions";
  return transactions.error;
}

ParseResult ReadHLedgerJSON(std::string_view output, const std::string& currency) {
  ParseResult result;
  result.error = ReadHLedgerJSON(
      [&](char* into, size_t capacity) {
        size_t n = std::min(capacity, output.size());
        std::memcpy(into, output.data(), n);
        output.remove_prefix(n);
        return n;
      },
      [&](Posting& p) { result.postings.push_back(std::move(p)); }, currency);
  if (result.error) result.postings.clear();
  return result;
}

std::optional<std::string> HLedgerCLI::Read(const std::string& journalPath, const PostingSink& add,
                                            const Started& started) const {
  std::optional<std::string> error;
  process::Result run =
      RunProgram("hledger", {"-f", journalPath, "--auto", "print", "-Ojson"},
                 {ParseTimeLimit(), std::nullopt, limits_.read}, [&](const Source& source) {
                   if (started) started();
                   error = ReadHLedgerJSON(source, add, currency_);
                 });
  if (!run.Succeeded()) throw movra::Error(ErrorCode::ExternalProgram, FailureText(run));
  return error;
}

ValidationResult HLedgerCLI::ValidateFile(const std::string& journalPath) const {
  process::Result run =
      RunValidation("hledger", {"-f", journalPath, "--auto", "check"}, limits_.validate);
  if (run.Succeeded()) return {};
  return ValidationFailure(run, ReadHLedgerErrors);
}

}  // namespace movra::ledger
