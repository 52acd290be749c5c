// gzip and brotli streams, for JSON answers and for the front end's files
// compressed once at build time (tools/embed).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace movra::http {

// The data as one gzip member at this zlib level (1 fastest, 9 smallest);
// empty when zlib fails.
std::string Gzip(std::string_view data, int level);

// The data as one brotli stream of text at this quality (0 fastest, 11
// smallest), whose back references reach at most 2^window bytes less 16 (10
// to 24: the memory its decoder takes); empty when the encoder fails.
std::string Brotli(std::string_view data, int quality, int window = 22);
// The size bytes a brotli stream holds; empty when it holds other data.
std::string Unbrotli(std::string_view data, size_t size);
// The same written into out, which has room for size bytes; false when the
// stream holds other data.
bool Unbrotli(std::string_view data, char* out, size_t size);
// The same handed to take piece by piece, so that the whole text is never
// held; false when the stream holds other data or take refused a piece.
bool Unbrotli(std::string_view data, size_t size,
              const std::function<bool(std::string_view)>& take);

// A gzip or brotli stream written piece by piece: the text that goes in
// need not be held whole, only what comes out is kept. Finish gives the
// whole stream, empty when the encoder failed.
class StreamWriter {
 public:
  enum class Coding { Gzip, Brotli };
  // level: zlib's level or brotli's quality.
  StreamWriter(Coding coding, int level);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;
  bool Write(std::string_view data);
  std::string Finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace movra::http
