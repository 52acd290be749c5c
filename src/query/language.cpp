/*
 * Reads a search text into terms and selects the postings that satisfy them. Parse cuts the text
 * at blanks outside quotes and gives each piece to readTerm, which takes off the prefixes and
 * turns the rest into a regular expression, a date range or an amount; the first error ends the
 * parsing. Matching then uses those prepared values only. Plain terms of one field are
 * alternatives, negated ones exclude, and the different fields must all pass.
 */
#include "query/language.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "utils/calendar.h"

namespace movra::query {
namespace {

// Folds only the ASCII capitals of the text, so the prefix itself must be given in lower case.
bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

struct Prefix {
  std::string_view name;
  Field field;
};
// No name here begins another, so their order does not matter. A word with some other prefix, such
// as "foo:bar", is matched whole against the listing's bare field.
constexpr Prefix kPrefixes[] = {
    {"acct:", Field::Account},   {"payee:", Field::Payee},   {"desc:", Field::Payee},
    {"comm:", Field::Commodity}, {"cur:", Field::Commodity}, {"date:", Field::Date},
    {"amt:", Field::Amount},     {"note:", Field::Note},
};

// [start, end) of a year, month or day written 2019, 2019-03, 2019-03-05
// (or with '/'), or of a financial year written fy2023-24.
std::optional<std::pair<Time, Time>> period(std::string_view s) {
  // A financial year runs from 1 April up to, but not including, the next 1 April.
  if (startsWithFolded(s, "fy")) {
    auto year = utils::FYStartYear(s.substr(2));
    if (!year || *year < 1) return std::nullopt;
    return std::pair{Time::Date(*year, 4, 1), Time::Date(*year + 1, 4, 1)};
  }
  int parts[3] = {0, 0, 0};
  size_t count = 0, at = 0;
  char separator = 0;
  // Each round reads one number and the separator after it. A part takes four digits at most, so
  // "20190" stops before its last digit and fails as that is no separator.
  while (count < 3) {
    size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - from < 4)
      parts[count] = parts[count] * 10 + (s[at++] - '0');
    size_t width = at - from;
    // The year needs exactly four digits, month and day one or two: 2019-3-5 is accepted, 19-03-05
    // is not.
    if (count == 0 ? width != 4 : (width < 1 || width > 2)) return std::nullopt;
    ++count;
    if (at == s.size()) break;
    if (count == 3 || (s[at] != '-' && s[at] != '/')) return std::nullopt;
    // Both separators must be the same, so 2019-03/05 is refused.
    if (separator && s[at] != separator) return std::nullopt;
    separator = s[at++];
    if (at == s.size()) return std::nullopt;
  }
  int year = parts[0], month = parts[1], day = parts[2];
  if (year < 1) return std::nullopt;
  if (count == 1) return std::pair{Time::Date(year, 1, 1), Time::Date(year + 1, 1, 1)};
  if (month < 1 || month > 12) return std::nullopt;
  // Relies on Time::Date carrying over: for 2019-12 the month 13 has to become January 2020. The
  // day after the last of a month, below, needs the same.
  if (count == 2) return std::pair{Time::Date(year, month, 1), Time::Date(year, month + 1, 1)};
  Time start = Time::Date(year, month, day);
  // A day beyond the month's end rolls into a later month, which gives it away: 2019-02-30 becomes
  // 2 March and is refused.
  if (day < 1 || start.Month() != month) return std::nullopt;
  return std::pair{start, Time::Date(year, month, day + 1)};
}

// Commas and underscores are dropped wherever they stand, so "1,500" and "1_500" both read as
// 1500.
std::optional<double> number(std::string_view s) {
  std::string digits;
  for (char c : s)
    if (c != ',' && c != '_') digits += c;
  // from_chars accepts a minus but no plus, so one leading plus is taken off first.
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  if (digits.empty() || digits[0] == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed);
  // The whole text must be used up: the fixed format stops "1e3" at the "e". The last check
  // refuses "inf" and "nan", which from_chars does read.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string inQuotes(const std::string& written) { return "\"" + written + "\""; }

// Reads one term (quotes already taken out of value); an error names it.
std::optional<Error> readTerm(std::string_view value, const std::string& written,
                              const Fields& fields, Term& term) {
  term.written = written;
  auto fail = [&](const std::string& why) {
    return std::optional<Error>(Error{"The term " + inQuotes(written) + " " + why, written});
  };
  // Each "not:" flips the term, so two cancel out. They are read before the field prefix only: in
  // "acct:not:food" the pattern is "not:food".
  while (startsWithFolded(value, "not:")) {
    term.negated = !term.negated;
    value.remove_prefix(4);
  }
  term.field = fields.bare;
  for (const Prefix& p : kPrefixes) {
    if (!startsWithFolded(value, p.name)) continue;
    term.field = p.field;
    value.remove_prefix(p.name.size());
    break;
  }
  // Catches "acct:" and a pair of empty quotes; an empty pattern would otherwise match every text.
  if (value.empty()) return fail("has nothing to match.");
  switch (term.field) {
    case Field::Account:
    case Field::Payee:
    case Field::Commodity:
    case Field::Note: {
      // Only the text fields depend on what the listing offers; date and amount terms are read for
      // any listing.
      bool offered = term.field == Field::Account     ? fields.account
                     : term.field == Field::Payee     ? fields.payee
                     : term.field == Field::Commodity ? fields.commodity
                                                      : fields.note;
      if (!offered) return fail("does not apply to this listing.");
      RE2::Options options;
      options.set_case_sensitive(false);
      // A bad pattern is reported through the returned error instead of RE2's log.
      options.set_log_errors(false);
      // An RE2 cannot be copied; holding it by shared pointer lets copies of the term share one
      // compiled pattern.
      auto regex =
          std::make_shared<const RE2>(re2::StringPiece(value.data(), value.size()), options);
      if (!regex->ok()) return fail("is not a valid regular expression: " + regex->error() + ".");
      term.regex = std::move(regex);
      return std::nullopt;
    }
    case Field::Date: {
      // Either side of ".." may be left out, which leaves that bound unset and the range open
      // there.
      size_t dots = value.find("..");
      if (dots == std::string_view::npos) {
        auto p = period(value);
        if (!p) return fail("is not a date: write 2019, 2019-03, 2019-03-05 or fy2023-24.");
        term.from = p->first;
        term.until = p->second;
        return std::nullopt;
      }
      std::string_view a = value.substr(0, dots), b = value.substr(dots + 2);
      if (a.empty() && b.empty()) return fail("has no date on either side of \"..\".");
      if (!a.empty()) {
        auto p = period(a);
        if (!p)
          return fail("does not begin with a date: write 2019, 2019-03, 2019-03-05 or fy2023-24.");
        term.from = p->first;
      }
      if (!b.empty()) {
        auto p = period(b);
        if (!p)
          return fail("does not end with a date: write 2019, 2019-03, 2019-03-05 or fy2023-24.");
        // The end of the second period is taken, not its start, so "2019..2020" runs up to 1
        // January 2021 and includes all of 2020.
        term.until = p->second;
      }
      // "2020..2019" gives 1 January 2020 for both bounds and is refused, while "2019..2019"
      // covers that one year.
      if (term.from && term.until && !(*term.from < *term.until))
        return fail("ends before it begins.");
      return std::nullopt;
    }
    case Field::Amount: {
      using C = Term::Compare;
      // The two-character operators come first; otherwise ">=5" would be taken as ">" and leave
      // "=5", which is no number.
      std::pair<std::string_view, C> ops[] = {{">=", C::GreaterEqual},
                                              {"<=", C::LessEqual},
                                              {">", C::Greater},
                                              {"<", C::Less},
                                              {"=", C::Equal}};
      term.compare = C::Equal;
      for (auto& [op, compare] : ops)
        if (value.starts_with(op)) {
          term.compare = compare;
          value.remove_prefix(op.size());
          break;
        }
      auto v = number(value);
      if (!v) return fail("is not an amount: write amt:>1000, amt:<=-500 or amt:1500.");
      term.value = *v;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The pattern may match anywhere in the text, so "food" finds "Expenses:Food"; "^" and "$" tie it
// to the ends.
bool textHolds(const Term& t, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *t.regex);
}

bool dateHolds(const Term& t, const Time& date) {
  return (!t.from || !(date < *t.from)) && (!t.until || date < *t.until);
}

bool amountHolds(const Term& t, double amount) {
  using C = Term::Compare;
  switch (t.compare) {
    case C::Equal:
      // Half a cent of tolerance absorbs rounding in computed amounts: amt:1500 finds 1500.004 but
      // not 1500.01. The sign counts, so -1500 does not match either.
      return std::fabs(amount - t.value) < 0.005;
    case C::Less:
      return amount < t.value;
    case C::LessEqual:
      return amount <= t.value;
    case C::Greater:
      return amount > t.value;
    case C::GreaterEqual:
      return amount >= t.value;
  }
  return false;
}

// Terms of one field: any of the plain ones (when there are any) and none
// of the negated ones.
template <class Holds>
bool fieldHolds(const Expression& e, Field field, Holds holds) {
  bool plain = false, anyPlain = false;
  for (const Term& t : e.terms) {
    if (t.field != field) continue;
    if (t.negated) {
      if (holds(t)) return false;
    } else {
      anyPlain = true;
      // A match does not end the loop, because a negated term further on can still reject the
      // value. With "acct:food acct:rent not:acct:club", a food account passes unless it also
      // matches "club". Negated terms alone let through whatever they do not match.
      if (!plain && holds(t)) plain = true;
    }
  }
  return !anyPlain || plain;
}

bool hasField(const Expression& e, Field field) {
  for (const Term& t : e.terms)
    if (t.field == field) return true;
  return false;
}

// For each distinct value of the column, whether it passes the field's terms.
std::vector<char> passing(const Expression& e, Field field, const Column& column) {
  // The result is indexed like column.values, so Select can look a posting up through the column's
  // `of`.
  std::vector<char> ok(column.values.size());
  for (size_t v = 0; v < ok.size(); ++v) ok[v] = MatchesText(e, field, column.values[v]);
  return ok;
}

}  // namespace

Parsed Parse(std::string_view text, Fields fields) {
  Parsed parsed;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at == text.size()) break;
    size_t start = at;
    std::string value;
    while (at < text.size() && !isBlank(text[at])) {
      char c = text[at];
      // Quotes may open in the middle of a term: acct:"Eating Out" gives the value "acct:Eating
      // Out", while `written` keeps the quotes for messages. The other kind of quote inside is an
      // ordinary character. Since the quotes are gone before readTerm runs, a prefix inside them
      // still counts as one.
      if (c == '"' || c == '\'') {
        size_t close = text.find(c, at + 1);
        if (close == std::string_view::npos) {
          std::string written(text.substr(start));
          parsed.error =
              Error{"The term " + inQuotes(written) + " has an unclosed quote.", written};
          return parsed;
        }
        value.append(text.substr(at + 1, close - at - 1));
        at = close + 1;
      } else {
        value += c;
        ++at;
      }
    }
    std::string written(text.substr(start, at - start));
    // Checked before the term is read, so a query with exactly kMaxTerms terms passes. After this
    // or any other error the terms read so far stay in the expression; the error has to be looked
    // at first.
    if (parsed.expression.terms.size() == kMaxTerms) {
      parsed.error =
          Error{"The query has more than " + std::to_string(kMaxTerms) + " terms.", written};
      return parsed;
    }
    Term term;
    if (auto error = readTerm(value, written, fields, term)) {
      parsed.error = std::move(error);
      return parsed;
    }
    parsed.expression.terms.push_back(std::move(term));
  }
  return parsed;
}

std::optional<Time> ParseDayText(std::string_view text) {
  // period also takes shorter and slashed forms; these checks keep out 2019-3-5 and 2019/03/05.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto p = period(text);
  if (!p) return std::nullopt;
  return p->first;
}

bool MatchesText(const Expression& e, Field field, std::string_view text) {
  return fieldHolds(e, field, [&](const Term& t) { return textHolds(t, text); });
}

bool MatchesDate(const Expression& e, const Time& date) {
  return fieldHolds(e, Field::Date, [&](const Term& t) { return dateHolds(t, date); });
}

bool MatchesAmount(const Expression& e, double amount) {
  return fieldHolds(e, Field::Amount, [&](const Term& t) { return amountHolds(t, amount); });
}

// Returns positions in table.postings, in ascending order; an empty expression selects them all.
std::vector<uint32_t> Select(const Expression& e, const Table& table) {
  std::vector<uint32_t> out;
  size_t n = table.postings.size();
  if (e.empty()) {
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = i;
    return out;
  }
  // Text fields are decided once per distinct value.
  bool byAccount = hasField(e, Field::Account), byPayee = hasField(e, Field::Payee),
       byCommodity = hasField(e, Field::Commodity), byNote = hasField(e, Field::Note),
       byDate = hasField(e, Field::Date), byAmount = hasField(e, Field::Amount);
  // A list stays empty when its field has no terms, so the loop must test the matching flag before
  // it indexes the list.
  std::vector<char> accounts, payees, commodities, notes;
  if (byAccount) accounts = passing(e, Field::Account, table.accounts);
  if (byPayee) payees = passing(e, Field::Payee, table.payees);
  if (byCommodity) commodities = passing(e, Field::Commodity, table.commodities);
  if (byNote) notes = passing(e, Field::Note, table.notes);
  for (uint32_t i = 0; i < n; ++i) {
    if (byAccount && !accounts[table.accounts.of[i]]) continue;
    if (byPayee && !payees[table.payees.of[i]]) continue;
    if (byCommodity && !commodities[table.commodities.of[i]]) continue;
    if (byNote && !notes[table.notes.of[i]]) continue;
    const Posting& p = table.postings[i];
    // Dates and amounts are tested posting by posting, after the cheaper lookups have ruled out
    // what they can.
    if (byDate && !MatchesDate(e, p.Date)) continue;
    if (byAmount && !MatchesAmount(e, p.Amount)) continue;
    out.push_back(i);
  }
  return out;
}

}  // namespace movra::query
