#include "http/gzip.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace movra::http {

namespace {

// What an encoder writes at a time, and a decoder hands out.
constexpr size_t kPiece = size_t(1) << 16;

const uint8_t* bytesOf(std::string_view data) {
  return reinterpret_cast<const uint8_t*>(data.data());
}

// The memory a brotli decoder asks for, kept by the thread for its next
// stream when that is given into a buffer of its own: the decoder's window
// is as large as the stream's text, and memory that large, freed and asked
// for again, comes back as fresh pages (a fault for each) from the system.
// Each block is preceded by its size.
struct KeptBlocks {
  std::vector<size_t*> free;
  ~KeptBlocks() {
    for (size_t* block : free) std::free(block);
  }
};
thread_local KeptBlocks kept;
// Blocks beyond these are given back.
constexpr size_t kKeptBlocks = 16;

void* takeBlock(void*, size_t size) {
  for (auto at = kept.free.begin(); at != kept.free.end(); ++at) {
    size_t* block = *at;
    if (block[0] >= size && block[0] / 2 <= size) {
      kept.free.erase(at);
      return block + 2;
    }
  }
  // Two words ahead of the block, so that it stays aligned as malloc's are.
  auto* block = static_cast<size_t*>(std::malloc(size + 2 * sizeof(size_t)));
  if (!block) return nullptr;
  block[0] = size;
  return block + 2;
}

void keepBlock(void*, void* address) {
  if (!address) return;
  size_t* block = static_cast<size_t*>(address) - 2;
  if (kept.free.size() < kKeptBlocks)
    kept.free.push_back(block);
  else
    std::free(block);
}

// A finished stream at its own size: a kept answer holds no slack.
std::string finished(std::string& out, bool ok) {
  if (!ok) return {};
  out.shrink_to_fit();
  return std::move(out);
}

}  // namespace

struct StreamWriter::State {
  virtual ~State() = default;
  // Takes data in; with finish, also ends the stream.
  virtual bool run(std::string_view data, bool finish) = 0;
  bool ok = false;
  std::string out;
};

namespace {

struct GzipState final : StreamWriter::State {
  z_stream z{};
  bool started = false;

  explicit GzipState(int level) {
    // windowBits 15 + 16 writes a gzip header and trailer instead of zlib's.
    ok = started = deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipState() override {
    if (started) deflateEnd(&z);
  }

  bool run(std::string_view data, bool finish) override {
    do {
      // avail_in is 32 bits wide.
      size_t n = std::min<size_t>(data.size(), uInt(-1));
      z.next_in = const_cast<Bytef*>(bytesOf(data));
      z.avail_in = static_cast<uInt>(n);
      data.remove_prefix(n);
      if (!deflateAll(finish && data.empty() ? Z_FINISH : Z_NO_FLUSH)) return false;
    } while (!data.empty());
    return true;
  }

  // Runs deflate over the pending input until it needs more (or, with
  // Z_FINISH, until the stream ends).
  bool deflateAll(int flush) {
    for (;;) {
      size_t had = out.size();
      out.resize(had + kPiece);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
      z.avail_out = static_cast<uInt>(kPiece);
      int status = deflate(&z, flush);
      out.resize(had + kPiece - z.avail_out);
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK && status != Z_BUF_ERROR) return false;
      if (z.avail_out != 0 && z.avail_in == 0 && flush != Z_FINISH) return true;
    }
  }
};

// Text goes to the brotli encoder in whole multiples of this: at its low
// qualities it compresses each piece it is given as blocks of its own, and
// pieces smaller than its block of 128 kB pack worse than the text given at
// once.
constexpr size_t kBrotliFeed = size_t(1) << 20;

struct BrotliState final : StreamWriter::State {
  BrotliEncoderState* encoder = nullptr;
  std::string pending;  // less than kBrotliFeed

  explicit BrotliState(int quality)
      : encoder(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr)) {
    ok = encoder && BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, quality) &&
         BrotliEncoderSetParameter(encoder, BROTLI_PARAM_LGWIN, BROTLI_DEFAULT_WINDOW) &&
         BrotliEncoderSetParameter(encoder, BROTLI_PARAM_MODE, BROTLI_MODE_TEXT);
  }
  ~BrotliState() override {
    if (encoder) BrotliEncoderDestroyInstance(encoder);
  }

  bool run(std::string_view data, bool finish) override {
    if (!pending.empty()) {
      size_t fill = std::min(data.size(), kBrotliFeed - pending.size());
      pending.append(data.substr(0, fill));
      data.remove_prefix(fill);
      if (pending.size() == kBrotliFeed) {
        if (!compress(BROTLI_OPERATION_PROCESS, pending)) return false;
        pending.clear();
      }
    }
    size_t whole = data.size() - data.size() % kBrotliFeed;
    if (whole > 0 && !compress(BROTLI_OPERATION_PROCESS, data.substr(0, whole))) return false;
    pending.append(data.substr(whole));
    return !finish || compress(BROTLI_OPERATION_FINISH, pending);
  }

  bool compress(BrotliEncoderOperation operation, std::string_view data) {
    size_t available = data.size();
    const uint8_t* next = bytesOf(data);
    for (;;) {
      size_t none = 0;
      if (!BrotliEncoderCompressStream(encoder, operation, &available, &next, &none, nullptr,
                                       nullptr))
        return false;
      while (BrotliEncoderHasMoreOutput(encoder)) {
        size_t size = 0;
        const uint8_t* taken = BrotliEncoderTakeOutput(encoder, &size);
        out.append(reinterpret_cast<const char*>(taken), size);
      }
      if (operation == BROTLI_OPERATION_FINISH ? BrotliEncoderIsFinished(encoder) : available == 0)
        return true;
    }
  }
};

}  // namespace

StreamWriter::StreamWriter(Coding coding, int level) {
  if (coding == Coding::Gzip)
    state_ = std::make_unique<GzipState>(level);
  else
    state_ = std::make_unique<BrotliState>(level);
}

StreamWriter::~StreamWriter() = default;

bool StreamWriter::Write(std::string_view data) {
  return state_->ok = state_->ok && state_->run(data, false);
}

std::string StreamWriter::Finish() {
  bool ok = state_->ok && state_->run({}, true);
  state_->ok = false;
  return finished(state_->out, ok);
}

std::string Gzip(std::string_view data, int level) {
  StreamWriter writer(StreamWriter::Coding::Gzip, level);
  writer.Write(data);
  return writer.Finish();
}

std::string Brotli(std::string_view data, int quality, int window) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) return {};
  // Room for the largest output, left uninitialised so that only the pages
  // the encoder writes take memory.
  std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_TEXT, data.size(), bytesOf(data), &size,
                             out.get()))
    return {};
  return std::string(reinterpret_cast<const char*>(out.get()), size);
}

bool Unbrotli(std::string_view data, size_t size,
              const std::function<bool(std::string_view)>& take) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return false;
  std::string piece(kPiece, '\0');
  size_t available = data.size(), decoded = 0;
  const uint8_t* next = bytesOf(data);
  for (;;) {
    size_t room = piece.size();
    auto* out = reinterpret_cast<uint8_t*>(piece.data());
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available, &next, &room, &out, nullptr);
    size_t got = piece.size() - room;
    decoded += got;
    if (decoded > size) return false;
    if (got > 0 && !take({piece.data(), got})) return false;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return decoded == size && available == 0;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return false;
  }
}

bool Unbrotli(std::string_view data, char* out, size_t size) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(takeBlock, keepBlock, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return false;
  size_t available = data.size(), room = size;
  const uint8_t* next = bytesOf(data);
  auto* at = reinterpret_cast<uint8_t*>(out);
  return BrotliDecoderDecompressStream(decoder.get(), &available, &next, &room, &at, nullptr) ==
             BROTLI_DECODER_RESULT_SUCCESS &&
         room == 0 && available == 0;
}

std::string Unbrotli(std::string_view data, size_t size) {
  std::string out;
  out.reserve(size);
  if (!Unbrotli(data, size, [&](std::string_view piece) {
        out += piece;
        return true;
      }))
    return {};
  return out;
}

}  // namespace movra::http
