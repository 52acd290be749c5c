#include "http/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "http/body.h"

namespace movra::http {
namespace {

// The output starts small and grows: text that does not shrink (random
// bytes) has to pass every growth step up to deflate's bound.
// Empty and tiny texts, random bytes (which do not shrink) and JSON of about
// jsonItems * 25 bytes.
std::vector<std::string> texts(int jsonItems) {
  std::mt19937 rng(5);
  std::string random(size_t(3) << 20, '\0');
  for (auto& c : random) c = char(rng());
  std::string json;
  for (int i = 0; i < jsonItems; ++i)
    json += R"({"id":)" + std::to_string(i) + R"(,"payee":"Cafe"},)";
  return {std::string(), std::string("{}"), random, json};
}

TEST(Gzip, InflatesToTheInputWhateverItsRatio) {
  for (const std::string& text : texts(20000)) {
    std::string gzip = Gzip(text, Z_BEST_SPEED);
    ASSERT_FALSE(gzip.empty());
    Request req;
    req.body = gzip;
    req.headers.emplace("Content-Encoding", "gzip");
    HoldBackEncoding(req);
    Body body = ReadBody(req, std::max(text.size(), gzip.size()) + 1);
    ASSERT_EQ(body.status, 200) << body.message;
    EXPECT_EQ(body.text, text);
  }
}

// Text written in pieces of any size comes out as the same stream (gzip) or
// one that unpacks to it (brotli), and unpacking in pieces stops where the
// stream or its taker fails.
TEST(Streams, WrittenAndReadInPieces) {
  for (const std::string& text : texts(80000)) {
    SCOPED_TRACE(text.size());
    StreamWriter gzip(StreamWriter::Coding::Gzip, Z_BEST_SPEED);
    StreamWriter brotli(StreamWriter::Coding::Brotli, 1);
    const size_t sizes[] = {1, 1000, 70000, size_t(1) << 20};
    for (size_t at = 0, k = 0; at < text.size(); at += sizes[k++ % 4]) {
      std::string_view piece = std::string_view(text).substr(at, sizes[k % 4]);
      ASSERT_TRUE(gzip.Write(piece) && brotli.Write(piece));
    }
    EXPECT_EQ(gzip.Finish(), Gzip(text, Z_BEST_SPEED));
    std::string packed = brotli.Finish();
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(Unbrotli(packed, text.size()), text);

    std::string unpacked;
    size_t pieces = 0;
    EXPECT_TRUE(Unbrotli(packed, text.size(), [&](std::string_view piece) {
      unpacked += piece;
      return ++pieces > 0;
    }));
    EXPECT_EQ(unpacked, text);
    EXPECT_GE(pieces, text.size() >> 16);
    if (text.empty()) continue;
    EXPECT_FALSE(Unbrotli(packed, text.size(), [](std::string_view) { return false; }));
    EXPECT_EQ(Unbrotli(packed, text.size() - 1), "");
    EXPECT_EQ(Unbrotli(packed, text.size() + 1), "");
    EXPECT_EQ(Unbrotli(packed.substr(0, packed.size() / 2), text.size()), "");

    // Into a buffer, by a decoder that takes the memory the thread's last
    // one left: each text of the loop unpacks on the same thread.
    std::string room(text.size() + 1, '#');
    EXPECT_TRUE(Unbrotli(packed, room.data(), text.size()));
    EXPECT_EQ(room.substr(0, text.size()), text);
    EXPECT_EQ(room.back(), '#');
    EXPECT_FALSE(Unbrotli(packed, room.data(), text.size() - 1));
    EXPECT_FALSE(Unbrotli(packed, room.data(), text.size() + 1));
    EXPECT_FALSE(Unbrotli(packed.substr(0, packed.size() / 2), room.data(), text.size()));
  }
}

}  // namespace
}  // namespace movra::http
