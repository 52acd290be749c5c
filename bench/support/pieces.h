// A journal too large for one run of `ledger csv` on this kind of machine
// (over a million postings it needs about 27 GB), read into the postings
// table in pieces: each piece is the journal's price directives followed by
// a run of its whole transactions (about 130,000 postings), read by the real
// ledger through movra's own adapter; each piece's transaction identifiers
// get the piece's number in front, and all pieces go into one refill of the
// postings table, as a sync writes it. The generator's transactions stand
// alone (each balances by itself; prices come from the P lines and the
// postings' own @ prices), so the table holds what one run over the whole
// journal would give, up to the identifiers' text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "model/posting/posting.h"

namespace movra::store {
class Store;
}

namespace movra::bench {

// Up to this many postings a journal is read in one run.
constexpr size_t kWholeUpTo = 200'000;

// The posting lines of a generated journal's text.
size_t PostingLines(const std::string& text);

// Reads the store's journal in pieces, written one at a time into `dir`,
// and puts them in the place of the postings table, noting `read` with
// them as a sync notes what it read.
void FillInPieces(store::Store& store, const std::filesystem::path& dir,
                  const std::optional<model::posting::Refill::Read>& read = std::nullopt);

}  // namespace movra::bench
