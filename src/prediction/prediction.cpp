/*
 * Turns postings into token weights per account and writes them as JSON. GetTfIdf asks the store's
 * cache for a model and hands it loadVectorCache as the builder, which counts tokens with
 * buldIndex and then runs tfidf for each account. The counts must be complete before the first
 * tfidf call, because a weight depends on how many accounts exist and how many hold the token.
 */
#include "prediction/prediction.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>

#include "service/postings.h"
#include "store/store.h"

namespace movra::prediction {
namespace {

// All separators are ASCII, so cutting at one of these bytes never splits a multi-byte UTF-8
// character.
bool isSeparator(char c) {
  return c == ' ' || c == '.' || c == '(' || c == ')' || c == '/' || c == ':';
}

// The listed controls and the line and paragraph separators lie outside category ZS, so the
// category test alone would miss them.
bool isSpace(utf8proc_int32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return utf8proc_category(c) == UTF8PROC_CATEGORY_ZS;
  }
}

// Lower-cases a word; reports whether it holds anything but white space.
// Bytes that are not valid UTF-8 are kept as they are.
bool lowerWord(std::string_view word, std::string& out) {
  out.clear();
  bool visible = false;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(word.size());
  while (left > 0) {
    utf8proc_int32_t c;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    // On a malformed sequence one byte is copied and decoding resumes at the next, so the loop
    // still advances.
    if (n <= 0) {
      out.push_back(char(*p));
      visible = true;
      ++p, --left;
      continue;
    }
    if (!isSpace(c)) visible = true;
    utf8proc_uint8_t encoded[4];
    // Lower-casing can change the encoded length, so the bytes written, m, and the bytes read, n,
    // are kept apart.
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(c), encoded);
    out.append(reinterpret_cast<const char*>(encoded), size_t(m));
    p += n, left -= n;
  }
  return visible;
}

// The amount as "%f" without trailing zeros and then without a trailing dot.
std::string amountText(double amount) {
  char text[512];
  std::snprintf(text, sizeof text, "%f", amount);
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

}  // namespace

std::vector<std::string> tokenize(std::string_view text) {
  std::vector<std::string> tokens;
  std::string lowered;
  auto flush = [&](std::string_view word) {
    if (lowerWord(word, lowered)) tokens.push_back(lowered);
  };
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isSeparator(text[i])) continue;
    flush(text.substr(start, i - start));
    start = i + 1;
  }
  // The last word has no separator after it; if the text ends in one, this piece is empty and
  // lowerWord rejects it.
  flush(text.substr(start));
  return tokens;
}

Index buldIndex(const std::vector<Posting>& postings) {
  Index index;
  for (const auto& p : postings) {
    auto& doc = index.Docs[p.Account];
    // The amount is split at its decimal point too: 12.50 becomes "12.5" and gives the tokens 12
    // and 5.
    for (auto& token : tokenize(amountText(p.Amount) + " " + p.Payee)) {
      index.Tokens[token][p.Account] += 1;
      doc[token] += 1;
    }
  }
  return index;
}

Weights tfidf(const std::string& account, const Index& index) {
  Weights weights;
  auto doc = index.Docs.find(account);
  if (doc == index.Docs.end()) return weights;
  double distinct = double(doc->second.size());
  double n = double(index.Docs.size());
  for (const auto& [token, f] : doc->second) {
    auto holders = index.Tokens.find(token);
    double d = holders == index.Tokens.end() ? 0 : double(holders->second.size());
    // With 4 accounts, a token held by 1 and counted 3 times among 2 distinct tokens weighs 1.5 *
    // (ln(4 / 2) + 1), about 2.54. The final + 1 keeps the weight positive even for a token that
    // every account holds.
    double idf = std::log(n / (d + 1)) + 1;
    weights[token] = (double(f) / distinct) * idf;
  }
  return weights;
}

Model loadVectorCache(store::Store& store) {
  Model model;
  model.Index = buldIndex(service::LoadPostingSnapshot(store)->postings);
  for (const auto& [account, doc] : model.Index.Docs)
    model.TfIdf[account] = tfidf(account, model.Index);
  return model;
}

std::shared_ptr<const Model> GetTfIdf(store::Store& store) {
  return store.prediction().Get([&] { return loadVectorCache(store); });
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
