// Fetches from services that misbehave end with an error, soon and with
// little memory: a body without end, an announced length beyond the bound,
// a service that accepts and never answers, one that trickles.
#include <gtest/gtest.h>

#include <chrono>

#include "scraper/bad_server.h"
#include "scraper/http.h"
#include "scraper/mutualfund/mutualfund.h"
#include "support/scoped_env.h"

namespace movra::scraper::http {
namespace {

using testing::BadServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(BoundedFetch, MisbehavingServicesFailInTimeAndWithinTheSize) {
  Options small = AnyStatus();
  small.MaxBytes = 1 << 20;
  Options quick = AnyStatus();
  quick.Time = 500ms;
  Options slow = AnyStatus();
  slow.LowSpeedBytes = 100;
  slow.LowSpeedTime = 1s;
  struct Case {
    const char* what;
    BadServer::Mode mode;
    Options options;
    std::string error;
  } cases[] = {
      {"endless body", BadServer::Mode::Endless, small, "the answer is larger than 1 MB"},
      {"endless body, the default bound", BadServer::Mode::Endless, AnyStatus(),
       "the answer is larger than 32 MB"},
      {"announced length beyond the bound", BadServer::Mode::HugeLength, AnyStatus(),
       "the answer is larger than 32 MB"},
      {"never answers", BadServer::Mode::Silent, quick, "no complete answer in time"},
      {"trickles", BadServer::Mode::Trickle, slow, "no complete answer in time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BadServer server(c.mode);
    auto start = Clock::now();
    auto r = Get(server.url() + "/mf/1", {}, c.options);
    auto took = Clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.message().find(c.error), std::string::npos) << r.message();
    EXPECT_NE(r.message().find(server.url() + "/mf/1"), std::string::npos) << r.message();
    EXPECT_LT(took, 20s);
    EXPECT_LT(server.sent(), size_t(64) << 20);
  }
}

// The fetchers carry the bound, and the time limit comes from the
// environment where it is set.
TEST(BoundedFetch, FetchersFailOnAServiceThatNeverAnswers) {
  BadServer server(BadServer::Mode::Silent);
  testing::ScopedEnv url("MOVRA_MFNAV_URL", server.url());
  testing::ScopedEnv limit("MOVRA_FETCH_TIME_LIMIT", "0.5");
  EXPECT_EQ(TimeLimit(), 500ms);
  auto start = Clock::now();
  auto nav = mutualfund::GetNav("120716", "NIFTY");
  EXPECT_FALSE(nav.ok());
  EXPECT_NE(nav.message().find("no complete answer in time"), std::string::npos) << nav.message();
  EXPECT_LT(Clock::now() - start, 10s);
}

TEST(BoundedFetch, TimeLimitDefaultsToFiveMinutes) {
  for (const char* text : {"", "soon", "-1", "0"}) {
    testing::ScopedEnv limit("MOVRA_FETCH_TIME_LIMIT", text);
    EXPECT_EQ(TimeLimit(), 300s) << text;
  }
}

}  // namespace
}  // namespace movra::scraper::http
