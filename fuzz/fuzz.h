// The entry point every fuzz target defines: libFuzzer calls it with each
// input it makes, and the replay driver with each file of a corpus. An input
// the reader refuses is fine; a crash, a sanitizer report or an exception
// the reader does not document is the finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace movra::fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace movra::fuzz
