// The report answers kept per data generation: how long an answer holds on
// the clock, entity tags and 304s, the compressed forms, answers per query
// parameter within bounds, stamps of other inputs, prebuilding at a
// publication, and readers served the old answers while a change runs.
#include "http/cache/answers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/encoding.h"
#include "http/gzip.h"
#include "http/routes.h"
#include "http/server.h"
#include "http/transport.h"
#include "model/generation/generation.h"
#include "model/price/price.h"
#include "service/price.h"
#include "support/ledger_db.h"
#include "support/tempdir.h"

namespace movra::http::cache {
namespace {

Time at(const std::string& text) { return *timetext::ParseRFC3339(text); }

TEST(ClockWindow, EndsAtMidnightOrTheNextPriceInstant) {
  Time now = at("2026-12-22T08:00:00Z");
  struct Case {
    std::vector<std::string> prices;  // instants of one commodity's prices
    Time now;
    std::string from, until;
    bool holds;
  };
  const Case cases[] = {
      {{}, now, "2026-12-22T00:00:00Z", "2026-12-23T00:00:00Z", true},
      // Journal dates are midnights: only the day matters.
      {{"2026-12-01T00:00:00Z", "2027-01-05T00:00:00Z"},
       now,
       "2026-12-22T00:00:00Z",
       "2026-12-23T00:00:00Z",
       true},
      // A quote during the day before and after the instant.
      {{"2026-12-22T03:45:00Z", "2026-12-22T10:00:00Z"},
       now,
       "2026-12-22T03:45:00Z",
       "2026-12-22T10:00:00Z",
       true},
      // On a boundary the answer is the one before it and after it at once.
      {{"2026-12-22T08:00:00Z"}, now, "2026-12-22T08:00:00Z", "2026-12-23T00:00:00Z", false},
      {{}, at("2026-12-22T00:00:00Z"), "2026-12-22T00:00:00Z", "2026-12-23T00:00:00Z", false},
  };
  for (const auto& c : cases) {
    service::PriceCache cache;
    std::vector<Price> items;
    for (const auto& instant : c.prices) items.push_back(testing::MakePrice(at(instant), "X", 1));
    cache.pricesTree["X"] = service::PriceTree::FromItems(items);
    cache.pricesTree["EMPTY"];
    Window w = ClockWindow(cache, c.now);
    SCOPED_TRACE(timetext::FormatRFC3339(c.now) + " with " + std::to_string(c.prices.size()));
    EXPECT_EQ(timetext::FormatRFC3339(w.From), c.from);
    EXPECT_EQ(timetext::FormatRFC3339(w.Until), c.until);
    EXPECT_EQ(w.Holds(c.now), c.holds);
  }
}

// The stamp of kept answers follows what they were built from: the same
// data and configuration stamp alike, another configuration or a counted
// change of the data do not.
TEST(DataStamp, ChangesWithTheConfigurationAndTheData) {
  testing::LedgerDB db("default_currency: INR\n"), other("default_currency: USD\n");
  const std::string stamp = DataStamp(db.store());
  EXPECT_EQ(DataStamp(db.store()), stamp);
  EXPECT_NE(DataStamp(other.store()), DataStamp(db.store()));
  model::generation::Advance(db.store().db());
  EXPECT_NE(DataStamp(db.store()), stamp);
}

// A route of its own on a bare server, whose answer counts its computations
// and carries a number the test changes as a sync would change the tables.
class AnswersTest : public ::testing::Test {
 protected:
  void start(bool prebuild) {
    srv = std::make_unique<Server>();
    answers = Answers::Create(db.store(), prebuild, keptPath, keepAfter);
    auto compute = [this](store::Store&, const Time&, Response& res) {
      ++computed;
      res.status = status.load();
      if (!large) return res.set_content(expected(), "application/json; charset=utf-8");
      // Written in pieces, as the large report answers are.
      ReplyPieces(
          res,
          [text = expected(), fail = failing.load()](const json::Take& take) {
            for (size_t at = 0; at < text.size(); at += 5000)
              if (!take(std::string_view(text).substr(at, 5000))) return false;
            return !fail;
          },
          res.status);
    };
    std::vector<Route> routes{{"GET", "/answer", answers->Route("/answer", compute)}};
    Inputs inputs;
    inputs.Params = {"name"};
    inputs.Stamp = [this](store::Store&) {
      std::lock_guard lock(mutex);
      return stamp;
    };
    inputs.Unchanged = &unchanged;
    inputs.MaxAnswers = 3;
    inputs.MaxBytes = maxBytes;
    inputs.KeepNotFound = true;
    inputs.Prebuilt = [](store::Store&, const Time&) { return std::vector<Values>{{"a"}, {"b"}}; };
    auto keyedCompute = [this](store::Store&, const Values& values, const Time&, Response& res) {
      std::lock_guard lock(mutex);
      ++keyed[values.at(0)];
      // Names of "missing" are what the data does not hold.
      res.status = values.at(0).starts_with("missing") ? 404 : 200;
      res.set_content(keyedBody(values.at(0)), "application/json; charset=utf-8");
    };
    routes.push_back({"GET", "/keyed", answers->Route("/keyed", inputs, keyedCompute)});
    srv->SetHandler(RoutesOnly(std::move(routes)));
    srv->SetHeadersHandler(HoldBackAcceptEncoding);
    port = srv->Bind("127.0.0.1", 0);
    thread = std::thread([this] { srv->Run(); });
    while (!srv->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The server stops and its answers end, as a server that is stopped does.
  void stop() {
    if (srv) srv->Stop();
    if (thread.joinable()) thread.join();
    srv.reset();
    answers.reset();
  }
  // A run of the server after this one: new answers on the same store.
  void restart(bool prebuild) {
    stop();
    start(prebuild);
  }
  void TearDown() override { stop(); }

  httplib::Result get(const std::string& encoding, const std::string& etag = "") {
    httplib::Client client("127.0.0.1", port);
    client.set_decompress(false);
    httplib::Headers headers;
    if (!encoding.empty()) headers.emplace("Accept-Encoding", encoding);
    if (!etag.empty()) headers.emplace("If-None-Match", etag);
    return client.Get("/answer", headers);
  }

  httplib::Result keyedGet(const std::string& name, const std::string& etag = "") {
    httplib::Client client("127.0.0.1", port);
    httplib::Headers headers;
    if (!etag.empty()) headers.emplace("If-None-Match", etag);
    return client.Get("/keyed?name=" + name, headers);
  }
  // How often the keyed route computed the answer of name.
  int computations(const std::string& name) {
    std::lock_guard lock(mutex);
    return keyed[name];
  }
  std::string keyedBody(const std::string& name) const {
    return "{\"" + name + "\": \"" + std::string(300, 'y') + stamp.value_or("none") + "\"}";
  }

  std::string expected() const {
    std::string fill(400, 'x');
    if (large) {
      fill.clear();
      for (int i = 0; i < 200000; ++i) fill += std::to_string(i) + ',';
    }
    return "{\"value\": \"" + fill + std::to_string(value.load()) + "\"}";
  }

  testing::LedgerDB db;
  std::shared_ptr<Answers> answers;
  std::unique_ptr<Server> srv;
  std::string keptPath;  // none: the answers are not kept in a file
  std::chrono::milliseconds keepAfter = std::chrono::hours(1);  // by the stop alone
  std::thread thread;
  int port = 0;
  std::atomic<int> computed{0}, value{1}, status{200};
  std::mutex mutex;  // the members below
  std::optional<std::string> stamp = "1";
  std::map<std::string, int> keyed;
  size_t maxBytes = size_t(1) << 20;
  std::shared_mutex unchanged;
  bool large = false;  // more than a megabyte, answered in pieces
  std::atomic<bool> failing{false};
};

TEST_F(AnswersTest, KeptPerGenerationWithTagsPerForm) {
  start(false);
  auto plain = get("");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, expected());
  EXPECT_EQ(plain->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_FALSE(plain->has_header("Content-Encoding"));

  auto br = get("gzip, deflate, br");
  auto gzip = get("gzip");
  ASSERT_TRUE(br && gzip);
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(Unbrotli(br->body, expected().size()), expected());
  EXPECT_EQ(gzip->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(gzip->body, Gzip(expected(), 1));
  EXPECT_EQ(computed, 1);

  // Each form has its own tag; a client holding one gets a 304 for it.
  std::string tags[] = {plain->get_header_value("ETag"), br->get_header_value("ETag"),
                        gzip->get_header_value("ETag")};
  EXPECT_NE(tags[0], tags[1]);
  EXPECT_NE(tags[1], tags[2]);
  for (const auto& [encoding, tag] : {std::pair{"", tags[0]}, {"br", tags[1]}, {"gzip", tags[2]}}) {
    auto again = get(encoding, "\"other\", " + tag);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304) << encoding;
    EXPECT_TRUE(again->body.empty());
    EXPECT_EQ(again->get_header_value("ETag"), tag);
  }
  EXPECT_EQ(get("br", tags[2])->status, 200);

  // A new generation answers anew, and the old tag no longer matches.
  value = 2;
  EXPECT_EQ(get("", tags[0])->status, 304);
  db.store().RunExclusive([] {});
  auto changed = get("", tags[0]);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, expected());
  EXPECT_NE(changed->get_header_value("ETag"), tags[0]);
  EXPECT_EQ(computed, 2);

  // A failing answer is sent as computed, and computed again.
  db.ResetCaches();
  status = 500;
  EXPECT_EQ(get("")->status, 500);
  EXPECT_EQ(get("")->status, 500);
  EXPECT_EQ(computed, 4);
}

TEST_F(AnswersTest, KeptPerParameterWithinBounds) {
  start(false);
  auto a = keyedGet("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, keyedBody("a"));
  EXPECT_EQ(keyedGet("a")->status, 200);
  EXPECT_EQ(keyedGet("a", a->get_header_value("ETag"))->status, 304);
  auto b = keyedGet("b");
  EXPECT_EQ(b->body, keyedBody("b"));
  EXPECT_NE(b->get_header_value("ETag"), a->get_header_value("ETag"));
  EXPECT_EQ(keyedGet("b", a->get_header_value("ETag"))->status, 200);
  EXPECT_EQ(computations("a"), 1);
  EXPECT_EQ(computations("b"), 1);

  // Three answers are kept: the least lately asked goes first. An absent
  // parameter is an empty value, a key like any other.
  keyedGet("c");
  keyedGet("a");
  keyedGet("");
  keyedGet("b");
  EXPECT_EQ(computations("b"), 2);
  for (const char* name : {"", "a"}) keyedGet(name);
  EXPECT_EQ(computations("a"), 1);
  EXPECT_EQ(computations(""), 1);
  keyedGet("c");
  EXPECT_EQ(computations("c"), 2);

  // Many names keep no more than the bound: the last three only.
  for (int i = 0; i < 50; ++i) keyedGet("n" + std::to_string(i));
  for (int i = 47; i < 50; ++i) keyedGet("n" + std::to_string(i));
  keyedGet("n46");
  EXPECT_EQ(computations("n49"), 1);
  EXPECT_EQ(computations("n47"), 1);
  EXPECT_EQ(computations("n46"), 2);
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
}

TEST_F(AnswersTest, AnswersBeyondTheByteBoundAreSentNotKept) {
  maxBytes = 1;
  start(false);
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
  EXPECT_EQ(computations("a"), 2);
}

TEST_F(AnswersTest, StampedAnswersHoldWhileTheStampStays) {
  start(false);
  auto first = keyedGet("a");
  std::string tag = first->get_header_value("ETag");
  EXPECT_EQ(keyedGet("a")->get_header_value("ETag"), tag);
  EXPECT_EQ(computations("a"), 1);

  {
    std::lock_guard lock(mutex);
    stamp = "2";
  }
  auto second = keyedGet("a", tag);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, keyedBody("a"));
  std::string tag2 = second->get_header_value("ETag");
  EXPECT_NE(tag2, tag);
  EXPECT_EQ(computations("a"), 2);

  // Without a stamp to vouch for them, answers are computed each time and
  // their tags match no other answer.
  {
    std::lock_guard lock(mutex);
    stamp.reset();
  }
  auto unvouched = keyedGet("a", tag2);
  EXPECT_EQ(unvouched->status, 200);
  EXPECT_EQ(unvouched->body, keyedBody("a"));
  EXPECT_EQ(keyedGet("a", unvouched->get_header_value("ETag"))->status, 200);
  EXPECT_EQ(computations("a"), 4);

  // Back to the stamp of the kept answer.
  {
    std::lock_guard lock(mutex);
    stamp = "2";
  }
  EXPECT_EQ(keyedGet("a", tag2)->status, 304);
  EXPECT_EQ(computations("a"), 4);
}

// An answer written in pieces is kept packed and sent in each form as
// whole; a client without a coding gets it unpacked as it is sent.
TEST_F(AnswersTest, AnswersWrittenInPiecesAreKeptPacked) {
  large = true;
  start(false);
  auto plain = get("");
  auto br = get("br");
  auto gzip = get("gzip");
  ASSERT_TRUE(plain && br && gzip);
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->body, expected());
  EXPECT_EQ(plain->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  EXPECT_LT(br->body.size(), expected().size() / 2);
  EXPECT_EQ(Unbrotli(br->body, expected().size()), expected());
  EXPECT_EQ(gzip->body, Gzip(expected(), 1));
  EXPECT_EQ(computed, 1);

  // The plain form is unpacked from parts packed apart, to several clients
  // at once.
  const std::string text = expected();
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < 6; ++i)
    clients.push_back(std::async(std::launch::async, [&] { return get("")->body; }));
  for (auto& client : clients) EXPECT_EQ(client.get(), text);
  EXPECT_EQ(computed, 1);

  // A writer that fails met a number JSON cannot carry: a 500, not kept.
  failing = true;
  db.store().RunExclusive([] {});
  for (int i = 0; i < 2; ++i) {
    auto failed = get("br");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_NE(failed->body.find("JSON cannot carry"), std::string::npos) << failed->body;
  }
  EXPECT_EQ(computed, 3);
}

TEST_F(AnswersTest, PrebuiltAtEachPublication) {
  start(true);
  db.store().Publish();
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(get("")->body, expected());
  value = 3;
  db.store().RunExclusive([] {});
  // Built after the publisher went on.
  answers->Settle();
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(get("br")->status, 200);
  EXPECT_EQ(get("")->body, expected());
  EXPECT_EQ(computed, 2);
  // The prebuilt values of a route with parameters, and the others not.
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
  EXPECT_EQ(keyedGet("b")->body, keyedBody("b"));
  EXPECT_EQ(keyedGet("c")->body, keyedBody("c"));
  EXPECT_EQ(computations("a"), 2);
  EXPECT_EQ(computations("b"), 2);
  EXPECT_EQ(computations("c"), 1);

  // A publisher that holds the route's lock (a save) passes over it, and
  // its first reader computes it.
  {
    std::unique_lock saving(unchanged);
    db.store().RunExclusive([] {});
    answers->Settle();
  }
  EXPECT_EQ(computed, 3);
  EXPECT_EQ(computations("a"), 2);
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
  EXPECT_EQ(computations("a"), 3);
}

// Answers kept beside the database serve the next run from its start, also
// past the start's publication of the same data, until the data changes; a
// file that is damaged or of other data is never served.
TEST_F(AnswersTest, KeptAnswersServeTheNextRunOfTheSameData) {
  testing::TempDir dir;
  keptPath = dir.file("movra.db.answers");
  start(true);
  db.store().Publish();
  ASSERT_TRUE(std::filesystem::exists(keptPath));
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(computations("a"), 1);
  auto before = get("br");
  ASSERT_TRUE(before);
  const std::string plain = get("")->body;

  // Read back before the first publication and carried past it.
  value = 2;  // unseen: the file's answer is served
  restart(true);
  auto served = get("br");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, before->body);
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
  db.store().Publish();
  EXPECT_EQ(get("br")->body, before->body);
  EXPECT_EQ(get("")->body, plain);
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(computations("a"), 1);
  // Its entity tag holds for what a client kept from the run before.
  EXPECT_EQ(get("br", before->get_header_value("ETag"))->status, 304);

  std::string good;
  {
    std::ifstream in(keptPath, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(good.empty());
  ASSERT_NE(good.find(Brotli(keyedBody("a"), 1)), std::string::npos);
  struct Damage {
    std::string name;
    std::function<std::string(std::string)> apply;
  };
  const Damage damages[] = {
      {"truncated", [](std::string t) { return t.substr(0, t.size() / 2); }},
      {"one byte of an answer changed",
       [packed = Brotli(keyedBody("a"), 1)](std::string t) {
         size_t at = t.find(packed);
         if (at != std::string::npos) t[at + packed.size() / 2] ^= 0x01;
         return t;
       }},
      {"one byte more", [](std::string t) { return t + "x"; }},
      {"empty", [](std::string) { return std::string(); }},
      {"another layout", [](std::string t) { return "movra kept answers 0\n" + t.substr(21); }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    // Written while no server runs: a run that stops writes what it built.
    stop();
    std::ofstream(keptPath, std::ios::binary | std::ios::trunc) << damage.apply(good);
    int was = computed, keyedWas = computations("a");
    start(false);
    EXPECT_EQ(get("")->body, expected());
    EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
    EXPECT_EQ(computed, was + 1);
    EXPECT_EQ(computations("a"), keyedWas + 1);
  }

  // A change of the data counted in the database: built again.
  stop();
  std::ofstream(keptPath, std::ios::binary | std::ios::trunc) << good;
  model::generation::Advance(db.store().db());
  int was = computed;
  start(true);
  EXPECT_EQ(get("")->body, expected());
  EXPECT_EQ(computed, was + 1);
}

// The answers readers build between publications are kept too: once no
// other was built for a while, and when the server stops, also those built
// from the file's answers before the start published; the next run serves
// them without computing, and a run that built nothing new leaves the file
// as it is.
TEST_F(AnswersTest, AnswersReadersBuiltServeTheNextRun) {
  testing::TempDir dir;
  keptPath = dir.file("movra.db.answers");
  auto file = [&] {
    std::ifstream in(keptPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  struct Case {
    std::string name;
    std::chrono::milliseconds keepAfter;
    bool stopFirst;      // else it is written while the server runs
    bool beforePublish;  // asked before the start published, from the file
  };
  const Case cases[] = {
      {"at the stop", std::chrono::hours(1), true, false},
      {"a while after the last answer built", std::chrono::milliseconds(50), false, false},
      // Written with the answers the start's publication built.
      {"built before the start published", std::chrono::hours(1), true, true},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(keptPath);
    keepAfter = std::chrono::hours(1);
    start(true);
    db.store().Publish();
    stop();
    const std::string prebuilt = file();
    ASSERT_FALSE(prebuilt.empty());

    keepAfter = c.keepAfter;
    start(true);
    const std::string name = "n" + std::to_string(++run);
    if (!c.beforePublish) db.store().Publish();
    ASSERT_EQ(keyedGet(name)->status, 200);
    ASSERT_EQ(computations(name), 1);
    if (c.beforePublish) db.store().Publish();
    if (c.stopFirst) {
      if (!c.beforePublish) {
        EXPECT_TRUE(file() == prebuilt);  // not before the stop
      }
      stop();
    } else {
      for (int i = 0; i < 1000 && file() == prebuilt; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(file() != prebuilt);

    keepAfter = std::chrono::hours(1);
    const int prebuiltCount = computations("a");
    restart(true);
    db.store().Publish();
    EXPECT_EQ(keyedGet(name)->body, keyedBody(name));
    EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
    EXPECT_EQ(computations(name), 1);
    EXPECT_EQ(computations("a"), prebuiltCount);
    const std::string served = file();
    stop();
    EXPECT_TRUE(file() == served);
  }
}

// A reader that comes while the start's publication stamps the data (the
// generation counted, the answers not yet told) is answered, and the
// publication still carries the file's answers over and keeps what readers
// build after it.
TEST_F(AnswersTest, AReaderDuringTheStartsPublicationLosesNoKeptAnswer) {
  testing::TempDir dir;
  keptPath = dir.file("movra.db.answers");
  start(true);
  db.store().Publish();
  stop();
  std::atomic<bool> armed{true};
  std::thread reader;
  store::Store::Publication meanwhile;
  // Told before the answers are: registered before them.
  meanwhile.Published = [&](uint64_t) {
    if (!armed.exchange(false)) return;
    reader = std::thread([&] { EXPECT_EQ(get("")->body, expected()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  db.store().OnPublish(std::move(meanwhile));
  start(true);
  db.store().Publish();
  reader.join();
  int was = computed;
  EXPECT_EQ(keyedGet("a")->body, keyedBody("a"));
  EXPECT_EQ(keyedGet("late")->body, keyedBody("late"));
  restart(true);
  db.store().Publish();
  EXPECT_EQ(keyedGet("late")->body, keyedBody("late"));
  EXPECT_EQ(get("")->body, expected());
  EXPECT_EQ(computations("late"), 1);
  EXPECT_EQ(computed, was);
}

// A 404 of a route that keeps it is an answer of the data like a 200: kept
// for the generation and for the next run, sent without a tag. Another
// route's 404 is computed each time.
TEST_F(AnswersTest, NotFoundKeptWhereTheRouteSaysSo) {
  testing::TempDir dir;
  keptPath = dir.file("movra.db.answers");
  start(true);
  db.store().Publish();
  for (const char* etag : {"", "*"}) {
    auto missing = keyedGet("missing", etag);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, keyedBody("missing"));
    EXPECT_EQ(missing->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_FALSE(missing->has_header("ETag"));
  }
  EXPECT_EQ(computations("missing"), 1);
  db.store().RunExclusive([] {});
  EXPECT_EQ(keyedGet("missing")->status, 404);
  EXPECT_EQ(computations("missing"), 2);

  // The next run answers it from the file, before and after its start.
  restart(true);
  EXPECT_EQ(keyedGet("missing")->body, keyedBody("missing"));
  db.store().Publish();
  auto served = keyedGet("missing");
  EXPECT_EQ(served->status, 404);
  EXPECT_EQ(served->body, keyedBody("missing"));
  EXPECT_EQ(computations("missing"), 2);

  status = 404;
  db.store().RunExclusive([] {});
  answers->Settle();
  int was = computed;
  EXPECT_EQ(get("")->status, 404);
  EXPECT_EQ(get("")->status, 404);
  EXPECT_EQ(computed, was + 2);
}

TEST_F(AnswersTest, ReadersGetTheOldAnswerWhileAChangeRuns) {
  start(false);
  std::string before = get("")->body;
  std::promise<void> inside, release;
  auto released = release.get_future().share();
  std::thread change([&] {
    db.store().RunExclusive([&] {
      value = 4;
      inside.set_value();
      released.wait();
    });
  });
  inside.get_future().wait();
  // Served from the kept answer: no reader guard, no wait for the change.
  auto during = std::async(std::launch::async, [&] { return get("")->body; });
  bool answered = during.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  change.join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(during.get(), before);
  EXPECT_EQ(get("")->body, expected());
}

}  // namespace
}  // namespace movra::http::cache
