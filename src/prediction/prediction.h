// Account prediction: a tf-idf index over the postings' payees and accounts
// that the import page uses to guess the account of a statement line.
#pragma once

namespace movra::prediction {

// Discards the cached index; the next request rebuilds it.
void ClearCache();

}  // namespace movra::prediction
