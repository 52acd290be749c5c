// The reader of `ledger csv` output, which a journal's text shapes freely.
#include "fuzz.h"
#include "ledger/backends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = movra::ledger::ReadLedgerCSV(movra::fuzz::Text(data, size));
  (void)result;
  return 0;
}
