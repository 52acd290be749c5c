// The query language of the listings and account pages, read and evaluated
// over postings in memory: bare words and acct: match the account, payee: or
// desc: the payee, comm: or cur: the commodity, note: the note (each a
// case-insensitive RE2 expression searched in the text); date: a day, month, year, financial
// year or a range of them; amt: a comparison with the amount in the default
// currency; not: negates the term after it. Terms of one field are ORed,
// negated terms and the fields among each other ANDed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/posting/posting.h"
#include "utils/time.h"

namespace re2 {
class RE2;
}

namespace movra::query {

enum class Field { Account, Payee, Commodity, Note, Date, Amount };

struct Term {
  Field field = Field::Account;
  bool negated = false;
  std::string written;                    // the term as the user wrote it
  std::shared_ptr<const re2::RE2> regex;  // Account, Payee, Commodity, Note
  std::optional<Time> from, until;        // Date: from <= date < until
  enum class Compare { Equal, Less, LessEqual, Greater, GreaterEqual } compare = Compare::Equal;
  double value = 0;  // Amount
};

struct Expression {
  std::vector<Term> terms;
  bool empty() const { return terms.empty(); }
};

// A query that cannot be read: the message names the term, which is given
// as written.
struct Error {
  std::string message;
  std::string term;
};

struct Parsed {
  Expression expression;
  std::optional<Error> error;
};

// The fields a reader offers; a term of another field is an error.
struct Fields {
  bool account = true, payee = true, commodity = true, note = true;
  Field bare = Field::Account;  // what a word without a field matches
};

inline constexpr size_t kMaxTerms = 64;

Parsed Parse(std::string_view text, Fields fields = {});

// The day of a date text (2023-04-05), for the range parameters of the
// routes; none for anything else.
std::optional<Time> ParseDayText(std::string_view text);

// A column of text: its distinct values and each posting's place among them.
struct Column {
  std::span<const std::string> values;
  std::span<const uint32_t> of;
};

struct Table {
  std::span<const Posting> postings;
  Column accounts, payees, commodities, notes;
};

// The places (in table order) of the postings the expression holds.
std::vector<uint32_t> Select(const Expression& expression, const Table& table);

// Whether a text matches the terms of one field of the expression (true when
// the expression has no term of that field).
bool MatchesText(const Expression& expression, Field field, std::string_view text);
// The same for a date and an amount.
bool MatchesDate(const Expression& expression, const Time& date);
bool MatchesAmount(const Expression& expression, double amount);

}  // namespace movra::query
