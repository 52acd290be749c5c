/*
 * Builds the tf-idf model that ties words to accounts. BuildIndex tokenises the amount and payee
 * of each posting and counts the tokens per account and per token; TfIdf then weighs one account's
 * counts against the whole index. The index must therefore be complete before the first account is
 * weighed, as LoadVectorCache ensures. GetTfIdf obtains the model through the snapshot, and the
 * writers give out both weights and counts.
 */
#include "prediction/prediction.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>

#include "service/postings.h"

namespace movra::prediction {
namespace {

// Lower-cases a word; reports whether it holds anything. Bytes that are not
// valid UTF-8 are kept as they are.
bool lowerWord(std::string_view word, std::string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(word.size());
  while (left > 0) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    // Copying one byte and moving on by one keeps the loop advancing through bytes that do not
    // decode.
    if (n <= 0) {
      out.push_back(char(*p));
      ++p, --left;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    // The lower-case form can differ in length from the original (the Kelvin sign has three bytes,
    // its "k" one), so the bytes written, m, are counted apart from the bytes read, n.
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(c), encoded);
    out.append(reinterpret_cast<const char*>(encoded), size_t(m));
    p += n, left -= n;
  }
  return !out.empty();
}

// The amount as "%f" without trailing zeros and then without a trailing dot.
std::string amountText(double amount) {
  // Large enough for any double: the longest "%f" text has 309 digits before the dot, six after it
  // and a sign.
  char text[512];
  std::snprintf(text, sizeof text, "%f", amount);
  // 1500 goes from "1500.000000" to "1500." to "1500": the first loop stops at the dot, which
  // protects the zeros before it.
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

bool writeCounts(json::Writer& w, const Counts& counts) {
  if (!w.StartObject()) return false;
  for (const auto& [outer, inner] : counts) {
    if (!(json::Key(w, outer) && w.StartObject())) return false;
    for (const auto& [key, n] : inner)
      if (!(json::Key(w, key) && w.Int64(n))) return false;
    if (!w.EndObject()) return false;
  }
  return w.EndObject();
}

// Letters, marks and digits make words; everything else (white space and
// punctuation, so "LTD-SALARY" and "GROCERIES,") separates them.
bool isWordChar(utf8proc_int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool isDigit(std::string_view text, size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

}  // namespace

std::vector<std::string> Tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::string lowered;
  // Takes the word in [from, to); two separators in a row give an empty range, which adds no
  // token.
  auto flush = [&](size_t from, size_t to) {
    if (to > from && lowerWord(text.substr(from, to - from), lowered)) tokens.push_back(lowered);
  };
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + i, utf8proc_ssize_t(text.size() - i), &c);
    // A byte that is no UTF-8 stays part of its word.
    if (n <= 0) {
      ++i;
      continue;
    }
    // A minus that begins a number is its sign: -300 stays one token.
    bool sign = c == '-' && i == start && isDigit(text, i + 1);
    // The sign must stand at the start of a word, so "LTD-300" gives "ltd" and "300", while
    // "--300" gives "-300".
    if (!sign && !isWordChar(c)) {
      flush(start, i);
      start = i + size_t(n);
    }
    i += size_t(n);
  }
  // The last word has no separator after it to flush it.
  flush(start, text.size());
  return tokens;
}

Index BuildIndex(const std::vector<Posting>& postings) {
  Index index;
  for (const auto& p : postings) {
    auto& doc = index.Docs[p.Account];
    // The dot in an amount separates too: -12.5 paid to "Shop" counts as "-12", "5" and "shop".
    for (auto& token : Tokenize(amountText(p.Amount) + " " + p.Payee)) {
      // Both sides are raised together, so the number of accounts under a token is the number of
      // documents holding it.
      index.Tokens[token][p.Account] += 1;
      doc[token] += 1;
    }
  }
  return index;
}

Weights TfIdf(const std::string& account, const Index& index) {
  Weights weights;
  auto doc = index.Docs.find(account);
  if (doc == index.Docs.end()) return weights;
  double distinct = double(doc->second.size());
  double n = double(index.Docs.size());
  for (const auto& [token, f] : doc->second) {
    auto holders = index.Tokens.find(token);
    double d = holders == index.Tokens.end() ? 0 : double(holders->second.size());
    // With 4 accounts, a token held by one gets ln(4/2) + 1 = 1.69 and one held by all gets
    // ln(4/5) + 1 = 0.78. As d is at most n, the quotient stays above or at 1/2 and the weight
    // above zero.
    double idf = std::log(n / (d + 1)) + 1;
    weights[token] = (double(f) / distinct) * idf;
  }
  return weights;
}

Model LoadVectorCache(const snapshot::Snapshot& snapshot) {
  Model model;
  model.Index = BuildIndex(snapshot.postings->postings);
  for (const auto& [account, doc] : model.Index.Docs)
    model.TfIdf[account] = TfIdf(account, model.Index);
  return model;
}

std::shared_ptr<const Model> GetTfIdf(const snapshot::Snapshot& snapshot) {
  return snapshot.Derived<Model>([&] { return LoadVectorCache(snapshot); });
}

bool WriteJSON(json::Writer& w, const Index& index) {
  return w.StartObject() && json::Key(w, "docs") && writeCounts(w, index.Docs) &&
         json::Key(w, "tokens") && writeCounts(w, index.Tokens) && w.EndObject();
}

bool WriteJSON(json::Writer& w, const Model& model) {
  if (!(w.StartObject() && json::Key(w, "tf_idf") && w.StartObject())) return false;
  for (const auto& [account, weights] : model.TfIdf) {
    if (!(json::Key(w, account) && w.StartObject())) return false;
    for (const auto& [token, weight] : weights)
      if (!(json::Key(w, token) && w.Double(weight))) return false;
    if (!w.EndObject()) return false;
  }
  return w.EndObject() && json::Key(w, "index") && WriteJSON(w, model.Index) && w.EndObject();
}

}  // namespace movra::prediction
