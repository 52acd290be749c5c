// Account prediction: a tf-idf model in which every account is a document
// made of the words of its postings' amounts and payees. The import page
// weighs a statement row's words with the same tokenisation and formula and
// picks the account whose weights resemble them most.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/posting/posting.h"
#include "snapshot/snapshot.h"

namespace movra::prediction {

using Counts = std::map<std::string, std::map<std::string, int64_t>>;

// The same counts seen from both sides: account -> token -> count, and
// token -> account -> count.
struct Index {
  Counts Docs;
  Counts Tokens;
};

using Weights = std::map<std::string, double>;  // token -> weight
using Vector = std::map<std::string, Weights>;  // account -> weights

// One built model; immutable once published.
struct Model {
  Vector TfIdf;
  prediction::Index Index;
};

bool WriteJSON(json::Writer& w, const Index& index);
// {"tf_idf": vector, "index": {"docs": ..., "tokens": ...}}
bool WriteJSON(json::Writer& w, const Model& model);

// Splits at every character that is no letter, mark or digit (white space
// and punctuation alike), except a "-" that begins a number, lower-cases
// every word code point by code point (Unicode simple lower-case mapping) and
// drops the words that are empty. Bytes that are no UTF-8 stay in their word.
std::vector<std::string> Tokenize(std::string_view text);

Index BuildIndex(const std::vector<Posting>& postings);

// tf = count / distinct tokens of the account; idf = ln(N / (d + 1)) + 1 with
// N accounts and d accounts holding the token.
Weights TfIdf(const std::string& account, const Index& index);

// Builds a model from every posting of the snapshot.
Model LoadVectorCache(const snapshot::Snapshot& snapshot);

// The snapshot's model, built on first use and kept with the snapshot.
std::shared_ptr<const Model> GetTfIdf(const snapshot::Snapshot& snapshot);

}  // namespace movra::prediction
