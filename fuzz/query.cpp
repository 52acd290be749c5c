// The query language of the listings and account pages; the query comes
// from the address of a request. Whatever it is, reading it ends in terms
// or in an error that names a term the text holds, and the terms evaluate.
#include "fuzz.h"
#include "query/language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto text = movra::fuzz::Text(data, size);
  auto parsed = movra::query::Parse(text);
  if (parsed.error) {
    if (text.find(parsed.error->term) == text.npos) __builtin_trap();
    return 0;
  }
  for (const auto& term : parsed.expression.terms)
    if (text.find(term.written) == text.npos) __builtin_trap();
  movra::query::MatchesText(parsed.expression, movra::query::Field::Account, "Assets:Checking");
  movra::query::MatchesDate(parsed.expression, movra::Time::Date(2023, 4, 1));
  movra::query::MatchesAmount(parsed.expression, -1500);
  return 0;
}
