#include "http/gzip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include "http/body.h"

namespace movra::http {
namespace {

// The output starts small and grows: text that does not shrink (random
// bytes) has to pass every growth step up to deflate's bound.
TEST(Gzip, InflatesToTheInputWhateverItsRatio) {
  std::mt19937 rng(5);
  std::string random(size_t(3) << 20, '\0');
  for (auto& c : random) c = char(rng());
  std::string json;
  for (int i = 0; i < 20000; ++i) json += R"({"id":)" + std::to_string(i) + R"(,"payee":"Cafe"},)";
  for (const std::string& text : {std::string(), std::string("{}"), random, json}) {
    std::string gzip = Gzip(text, Z_BEST_SPEED);
    ASSERT_FALSE(gzip.empty());
    httplib::Request req;
    req.body = gzip;
    req.headers.emplace("Content-Encoding", "gzip");
    HoldBackEncoding(req);
    Body body = ReadBody(req, std::max(text.size(), gzip.size()) + 1);
    ASSERT_EQ(body.status, 200) << body.message;
    EXPECT_EQ(body.text, text);
  }
}

}  // namespace
}  // namespace movra::http
