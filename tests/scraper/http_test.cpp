#include "scraper/http.h"

#include <gtest/gtest.h>

#include "scraper/canned_server.h"
#include "support/scoped_env.h"

namespace movra::scraper::http {
namespace {

using testing::CannedServer;
using testing::ScopedEnv;

TEST(HttpClient, FollowsRedirectsAndSendsHeaders) {
  CannedServer server;
  server.GetWith("/old", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/new?x=1");
  });
  server.Get("/new", "fresh", 200, "text/plain");
  server.Start();

  auto r = Get(server.url() + "/old", {{"X-Test", "yes"}});
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value.Status, 200);
  EXPECT_EQ(r.value.Body, "fresh");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].path, "/new");
  EXPECT_EQ(seen[1].query, "x=1");
  EXPECT_EQ(seen[0].header("X-Test"), "yes");
}

TEST(HttpClient, StatusOutside2xxIsAnErrorUnlessAccepted) {
  CannedServer server;
  server.Get("/gone", "<html>not here</html>", 404, "text/html");
  server.Start();

  auto strict = Get(server.url() + "/gone");
  ASSERT_FALSE(strict.ok());
  EXPECT_NE(strict.message().find("status 404"), std::string::npos) << strict.message();
  EXPECT_NE(strict.message().find("/gone"), std::string::npos);

  auto lenient = Get(server.url() + "/gone", {}, AnyStatus());
  ASSERT_TRUE(lenient.ok());
  EXPECT_EQ(lenient.value.Status, 404);
  EXPECT_EQ(lenient.value.Body, "<html>not here</html>");
}

TEST(HttpClient, PostSendsBodyAndBasicCredentialWithEmptyPassword) {
  CannedServer server;
  server.PostWith("/", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("echo:" + req.body, "text/plain");
  });
  server.Start();

  Options options;
  options.BasicUser = "movra";
  std::string body(5000, 'q');  // large enough that a client might wait for a 100 reply
  auto r =
      Post(server.url() + "/?default_format=JSON", body, {{"Content-Type", "text/plain"}}, options);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value.Body, "echo:" + body);
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].query, "default_format=JSON");
  EXPECT_EQ(seen[0].header("Content-Type"), "text/plain");
  EXPECT_EQ(seen[0].header("Authorization"), "Basic bW92cmE6");  // "movra:"
}

TEST(HttpClient, BrokenTransfersAreErrors) {
  CannedServer server;
  server.GetWith("/truncated", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("{\"data\": [", 10);
      return false;  // drop the connection with 990 bytes owed
    });
  });
  server.Start();

  auto truncated = Get(server.url() + "/truncated", {}, AnyStatus());
  EXPECT_FALSE(truncated.ok());

  std::string url = server.url();
  server.Stop();
  auto refused = Get(url + "/anything", {}, AnyStatus());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find(url + "/anything"), std::string::npos) << refused.message();
}

TEST(HttpClient, BaseAddressesComeFromTheEnvironment) {
  {
    ScopedEnv env("MOVRA_TEST_URL", std::nullopt);
    EXPECT_EQ(BaseURL("MOVRA_TEST_URL", "https://example.invalid"), "https://example.invalid");
    auto required = RequiredBaseURL("MOVRA_TEST_URL");
    ASSERT_FALSE(required.ok());
    EXPECT_NE(required.message().find("MOVRA_TEST_URL"), std::string::npos);
  }
  {
    ScopedEnv env("MOVRA_TEST_URL", "");
    EXPECT_EQ(BaseURL("MOVRA_TEST_URL", "https://d"), "https://d");
    EXPECT_FALSE(RequiredBaseURL("MOVRA_TEST_URL").ok());
  }
  {
    ScopedEnv env("MOVRA_TEST_URL", "http://127.0.0.1:9/base/");
    EXPECT_EQ(BaseURL("MOVRA_TEST_URL", "https://d"), "http://127.0.0.1:9/base");
    EXPECT_EQ(RequiredBaseURL("MOVRA_TEST_URL").value, "http://127.0.0.1:9/base");
  }
  EXPECT_EQ(HostName("https://api.mfapi.in"), "api.mfapi.in");
  EXPECT_EQ(HostName("http://user:secret@127.0.0.1:8080/x?y"), "127.0.0.1:8080");
}

}  // namespace
}  // namespace movra::scraper::http
