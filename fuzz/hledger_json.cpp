// The reader of `hledger print -Ojson` output.
#include <string>

#include "fuzz.h"
#include "ledger/backends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto result = movra::ledger::ReadHLedgerJSON(std::string(movra::fuzz::Text(data, size)));
  (void)result;
  return 0;
}
