// The tokenizer of the account prediction, fed payees and statement rows.
#include "fuzz.h"
#include "prediction/prediction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tokens = movra::prediction::Tokenize(movra::fuzz::Text(data, size));
  for (const auto& token : tokens)
    if (token.empty()) __builtin_trap();
  return 0;
}
