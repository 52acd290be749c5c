/*
 * Splits the journal at blank lines into blocks and groups these into pieces for the ledger
 * backend to read in turn. Postings from each piece go into one shared refill. Only after the last
 * piece is it committed, and Replace then runs once.
 */
#include "support/pieces.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "ledger/ledger.h"
#include "store/store.h"

namespace movra::bench {

namespace {
constexpr size_t kPiece = 130'000;
}

// Counts line breaks followed by four spaces, so an indented first line needs a line break before
// it to count.
size_t PostingLines(const std::string& text) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find("\n    ", at)) != std::string::npos; ++at) ++n;
  return n;
}

void FillInPieces(store::Store& store, const std::filesystem::path& dir,
                  const std::optional<model::posting::Refill::Read>& read) {
  std::string prices;
  std::vector<std::string> blocks;
  {
    std::ifstream in(store.config().JournalPath());
    std::string line, block;
    while (std::getline(in, line)) {
      if (line.starts_with("P ")) {
        // Price lines are gathered from the whole journal because each piece starts with all of
        // them.
        prices += line + "\n";
        continue;
      }
      if (line.empty()) {
        if (!block.empty()) blocks.push_back(std::move(block));
        block.clear();
        continue;
      }
      if (line.starts_with(";")) continue;
      block += line + "\n";
    }
    if (!block.empty()) blocks.push_back(std::move(block));
  }

  auto backend = ledger::Cli(store.config());
  store.db().With([&](db::Conn& conn) {
    model::posting::Refill refill(conn);
    size_t piece = 0;
    for (size_t b = 0; b < blocks.size(); ++piece) {
      std::string chunk = prices;
      size_t count = 0;
      // The limit is tested before adding a block, so blocks stay whole: at 129,999, a block of
      // three makes 130,002.
      for (; b < blocks.size() && count < kPiece; ++b) {
        chunk += blocks[b] + "\n";
        count += PostingLines("\n" + blocks[b]);
      }
      auto path = dir / fmt::format("piece-{}.ledger", piece);
      std::ofstream(path) << chunk;
      std::string prefix = fmt::format("{}:", piece);
      auto error = backend->Read(
          path.string(),
          [&](Posting& p) {
            // The piece number keeps equal IDs from separate runs apart: 5 becomes 0:5, then 1:5.
            p.TransactionID = prefix + p.TransactionID;
            refill.Add(p);
          },
          nullptr);
      std::filesystem::remove(path);
      if (error) throw std::runtime_error(*error);
    }
    refill.Commit();
  });
  model::posting::Refill::Replace(store.db(), read);
}

}  // namespace movra::bench
