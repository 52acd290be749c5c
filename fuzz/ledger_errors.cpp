// The readers of the accounting programs' error texts, which the editor
// turns into line-numbered messages. The first byte picks the program.
#include "fuzz.h"
#include "ledger/backends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto text = movra::fuzz::Text(data + 1, size - 1);
  auto errors =
      data[0] & 1 ? movra::ledger::ReadHLedgerErrors(text) : movra::ledger::ReadLedgerErrors(text);
  (void)errors;
  return 0;
}
