#include <re2/re2.h>

#include <cmath>
#include <initializer_list>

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

ParseResult ReadHLedgerJSON(std::string output, const std::string& currency) {
  ParseResult result;
  rapidjson::Document doc;
  doc.ParseInsitu<rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag |
                  rapidjson::kParseIterativeFlag>(output.data());
  if (doc.HasParseError()) {
    result.error = "hledger JSON: " + json::ParseErrorText(doc);
    return result;
  }
  if (!doc.IsArray()) {
    result.error = "hledger JSON: not a list of transactions";
    return result;
  }

  size_t count = 0;
  for (const auto& t : doc.GetArray()) {
    const Value* ps = json::FindMember(t, "tpostings");
    if (ps && ps->IsArray()) count += ps->Size();
  }
  std::vector<Posting> postings;
  postings.reserve(count);

  const auto transactions = doc.GetArray();
  for (size_t i = 0; i < transactions.Size(); ++i) {
    const Value& t = transactions[i];
    if (!t.IsObject()) {
      result.error = transactionError(i, "not a JSON object");
      return result;
    }
    const Value* tdate = json::FindMember(t, "tdate");
    std::optional<Time> date;
    if (tdate && tdate->IsString())
      date =
          timetext::ParseDay(std::string_view(tdate->GetString(), tdate->GetStringLength()), '-');
    if (!date) {
      result.error = transactionError(i, "cannot parse date \"" + text(tdate) + "\"");
      return result;
    }
    const Value* tindex = json::FindMember(t, "tindex");
    if (tindex && !tindex->IsInt64()) {
      result.error = transactionError(i, "\"tindex\" is not an integer");
      return result;
    }
    std::string id = std::to_string(tindex ? tindex->GetInt64() : 0);
    std::string payee = text(json::FindMember(t, "tdescription"));

    const Value* tpostings = json::FindMember(t, "tpostings");
    if (!tpostings || tpostings->IsNull()) continue;
    if (!tpostings->IsArray()) {
      result.error = transactionError(i, "\"tpostings\" is not a list");
      return result;
    }
    for (const auto& jp : tpostings->GetArray()) {
      const Value* amounts = jp.IsObject() ? json::FindMember(jp, "pamount") : nullptr;
      if (!jp.IsObject() || (amounts && !amounts->IsArray() && !amounts->IsNull())) {
        result.error = transactionError(i, "a posting is not of the expected form");
        return result;
      }
      Posting& p = postings.emplace_back();
      p.Date = *date;
      p.Payee = payee;
      p.Account = text(json::FindMember(jp, "paccount"));
      p.TransactionID = id;
      const Value* amount = amounts && amounts->IsArray() ? chooseAmount(*amounts) : nullptr;
      if (!amount) {
        // An amount list without amounts is a zero in the home currency.
        p.Commodity = currency;
        continue;
      }
      p.Commodity = text(json::FindMember(*amount, "acommodity"));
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
    }
  }
  result.postings = std::move(postings);
  return result;
}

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

ParseResult HLedgerCLI::Parse(const std::string& journalPath) const {
  process::Result run = RunProgram("hledger", {"-f", journalPath, "--auto", "print", "-Ojson"},
                                   {ParseTimeLimit(), std::nullopt});
  if (!run.Succeeded()) throw movra::Error(ErrorCode::ExternalProgram, FailureText(run));
  return ReadHLedgerJSON(std::move(run.out), currency_);
}

ValidationResult HLedgerCLI::ValidateFile(const std::string& journalPath) const {
  process::Result run = RunValidation("hledger", {"-f", journalPath, "--auto", "check"});
  if (run.Succeeded()) return {};
  return ValidationFailure(run, ReadHLedgerErrors);
}

}  // namespace movra::ledger
