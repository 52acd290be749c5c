/*
 * Tests how a compressed request body becomes text under a size limit, first on requests built by
 * hand and then through a running server, and separately which byte strings pass as UTF-8.
 * HoldBackEncoding has to see the headers before ReadBody is called: request() does this directly,
 * the server through its headers handler. ReadBody then undoes the codings and reports a status,
 * with the text on 200 and a message otherwise.
 */
#include "http/body.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <thread>

#include "http/routes.h"
#include "http/transport.h"
#include "support/gzip.h"

namespace movra::http {
namespace {

// windowBits as zlib takes them: 15 + 16 gzip, 15 zlib, -15 raw deflate.
std::string compress(const std::string& data, int windowBits) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream, so the buffer is sized after deflateInit2. With
  // that much room a single Z_FINISH call completes the stream, and total_out then cuts the buffer
  // to the bytes written.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Request request(const std::string& body, const std::string& encoding) {
  Request req;
  req.body = body;
  if (!encoding.empty()) req.headers.emplace("Content-Encoding", encoding);
  HoldBackEncoding(req);
  return req;
}

TEST(Body, InflatesHeldBackEncodingsWithinTheLimit) {
  const std::string text = "{\"content\": \"x\"}";
  struct Case {
    std::string body, encoding;
    int status;
    std::string text;
  } cases[] = {
      {text, "", 200, text},
      {text, "identity", 200, text},
      {compress(text, 31), "gzip", 200, text},
      {compress(text, 31), "X-GZIP", 200, text},
      {compress(text, 31) + compress(text, 31), "gzip", 200, text + text},
      {compress(text, 15), "deflate", 200, text},
      {compress(text, -15), "deflate", 200, text},
      {compress(compress(text, 15), 31), "deflate, gzip", 200, text},
      {compress(text, 31), "br", 415, ""},
      {"not gzip at all", "gzip", 400, ""},
      {compress(text, 31).substr(0, 10), "gzip", 400, ""},
      {std::string(101, 'x'), "", 413, ""},
      {compress(std::string(101, 'x'), 31), "gzip", 413, ""},
      {compress(compress(std::string(1000, 'x'), 31), 31), "gzip, gzip", 413, ""},
  };
  for (const auto& c : cases) {
    // The limit of 100 counts inflated bytes: 101 x's pack into far fewer than 100 bytes yet still
    // give 413. Codings are listed in the order applied, so for "deflate, gzip" the gzip layer
    // comes off first.
    Body body = ReadBody(request(c.body, c.encoding), 100);
    EXPECT_EQ(body.status, c.status) << c.encoding << " " << body.message;
    if (c.status == 200) {
      EXPECT_EQ(body.text, c.text) << c.encoding;
    } else {
      EXPECT_FALSE(body.message.empty());
    }
  }
  // A client cannot pass the held-back header itself to skip a stage.
  Request req;
  req.headers.emplace(kHeldEncoding, "gzip");
  req.body = text;
  HoldBackEncoding(req);
  // The body is plain, so a surviving held-back header would send it to the gzip decoder and end
  // in 400, as "not gzip at all" does above.
  EXPECT_EQ(ReadBody(req, 100).text, text);
}

TEST(Body, AGzipBombThroughTheServerIsRefusedWith413) {
  // 256 MB of zeros squeeze into a quarter of a megabyte; a server that
  // inflated bodies without a bound would hold all of it in memory.
  std::string bomb = testing::GzipRepeated('\0', size_t(256) << 20);
  // The packed bytes are far below the 64 MB limit, so only the inflated size, four times that
  // limit, can cause the 413.
  ASSERT_LT(bomb.size(), size_t(1) << 20);
  Server srv(Limits{});
  srv.SetHeadersHandler(HoldBackEncoding);
  srv.SetHandler(RoutesOnly(
      {{"POST", "/body", [&](const Request& req, Response& res) {
          Body body = ReadBody(req, srv.limits().bodyBytes);
          res.status = body.status;
          res.set_content(body.status == 200 ? std::to_string(body.text.size()) : body.message,
                          "text/plain");
        }}}));
  int port = srv.Bind("127.0.0.1", 0);
  std::thread thread([&] { srv.Run(); });
  while (!srv.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  httplib::Client client("127.0.0.1", port);
  auto res = client.Post("/body", {{"Content-Encoding", "gzip"}}, bomb, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->body, "The request body is larger than 64 MB.");
  auto small = client.Post("/body", {{"Content-Encoding", "gzip"}},
                           compress(std::string(1000, 'a'), 31), "application/json");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->body, "1000");
  srv.Stop();
  thread.join();
}

TEST(Body, UTF8) {
  for (std::string_view good :
       {"", "plain", "café", "€ 10", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"})
    EXPECT_TRUE(IsUTF8(good)) << good;
  // Well-shaped sequences can still be bad: UTF-8 also forbids overlong forms, surrogates and code
  // points above U+10FFFF.
  for (std::string_view bad : {"\xFF\xFE", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82",
                               "\xF4\x90\x80\x80", "ok\x80", "\xE0\x80\xAF"})
    EXPECT_FALSE(IsUTF8(bad)) << bad;
}

}  // namespace
}  // namespace movra::http
