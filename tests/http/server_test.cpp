/*
 * Drives a running server over real HTTP and checks what clients see: the page shell, static files
 * with their redirects, validators and compressed forms, the JSON listings, sync and status, host
 * and origin checks, error answers and the access log. A fixture supplies a database and a store
 * built from a configuration text; tests save the rows they need, start a TestServer on the store
 * and ask through its client. Rows changed directly in the database can stay unseen until the
 * store's caches are reset. Tests that capture the log point it at a local string and detach it
 * before that string goes.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/embedded.h"
#include "http/gzip.h"
#include "http/reply.h"
#include "http/routes.h"
#include "http/static.h"
#include "log/log.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "support/tempdir.h"
#include "support/test_server.h"
#include "utils/error.h"

namespace movra {
namespace {

using testing::TempDir;
using testing::TestServer;

// Makes a posting without reading a journal. The payee is built from the member TransactionID,
// because the parameter of that name has already been moved from. day has to be a valid date
// written with dashes, since the parse result is dereferenced at once.
Posting posting(std::string transaction, const std::string& day, std::string account,
                std::string commodity, double quantity, double amount) {
  Posting p;
  p.TransactionID = std::move(transaction);
  p.Date = *timetext::ParseDay(day, '-');
  p.Payee = "payee " + p.TransactionID;
  p.Account = std::move(account);
  p.Commodity = std::move(commodity);
  p.Quantity = quantity;
  p.Amount = amount;
  return p;
}

Price price(const std::string& day, std::string name, double value) {
  Price p;
  p.Date = *timetext::ParseDay(day, '-');
  p.CommodityType = "mutualfund";
  p.CommodityID = "100";
  p.CommodityName = std::move(name);
  p.Value = value;
  return p;
}

// Records a failure, with the start of the text, when the text is not JSON, but still returns the
// document. EXPECT does not stop the caller, so a test that must not read members of a broken
// document asserts its type first.
rapidjson::Document parse(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  EXPECT_FALSE(doc.HasParseError()) << text.substr(0, 200);
  return doc;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = db::Database::Open(dir.file("movra.db"));
    model::posting::Migrate(*db);
    model::price::Migrate(*db);
    // The journal named here does not exist: a sync that has to read it fails, which the tests of
    // failing syncs use, while a sync that asks for no step still succeeds.
    reconfigure("default_currency: INR\njournal_path: " + dir.file("missing.ledger") + "\n");
  }

  // A fresh store on the same database with this configuration.
  void reconfigure(const std::string& yaml) {
    // The database is kept, so rows stored earlier remain. A server uses the store it is built on,
    // so the new configuration counts for servers made after the call.
    state = std::make_unique<store::Store>(db, config::Config::FromString(yaml));
  }

  void store(std::vector<Posting> postings) { model::posting::UpsertAll(*db, postings); }

  TempDir dir;
  db::DB db;
  std::unique_ptr<store::Store> state;
};

TEST_F(ServerTest, UnmatchedRequestsAnswerThePageShell) {
  TestServer server(*state);
  auto client = server.client();
  std::string shell(http::Index());
  ASSERT_NE(shell.find("<title>Movra</title>"), std::string::npos);

  struct Case {
    std::string method, path;
  };
  // Paths that no route takes and known paths asked with a method they are not registered for both
  // get the shell with status 200, not a 404 or 405. GET /api/sync/ is not redirected either, as
  // that path is registered for POST and not for GET.
  for (const auto& c : std::vector<Case>{{"GET", "/api/sync"},
                                         {"GET", "/api/nowhere"},
                                         {"GET", "/api/sync/"},
                                         {"GET", "/"},
                                         {"GET", "/assets/balance"},
                                         {"HEAD", "/ledger/posting"},
                                         {"POST", "/api/ledger"},
                                         {"POST", "/nowhere"},
                                         {"DELETE", "/api/sync"},
                                         {"PUT", "/api/nowhere"}}) {
    auto res = c.method == "GET"      ? client.Get(c.path)
               : c.method == "HEAD"   ? client.Head(c.path)
               : c.method == "POST"   ? client.Post(c.path, "{}", "application/json")
               : c.method == "DELETE" ? client.Delete(c.path)
                                      : client.Put(c.path, "{}", "application/json");
    ASSERT_TRUE(res) << c.method << " " << c.path;
    EXPECT_EQ(res->status, 200) << c.method << " " << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.path;
    if (c.method != "HEAD") {
      EXPECT_EQ(res->body, shell) << c.method << " " << c.path;
    }
  }
}

TEST_F(ServerTest, ShellKeepsIconTitleAndLoopbackAssetBase) {
  std::string shell(http::Index());
  for (const char* part :
       {"<!doctype html>", "<meta charset=\"utf-8\" />", "name=\"viewport\"",
        "font-size=%2290%22>₹</text>", "viewBox=%220 0 100 100%22", "<title>Movra</title>",
        "<meta http-equiv=\"content-security-policy\" content=\"\" />",
        "rel=\"modulepreload\" href=\"http://127.0.0.1:7500/static/_app/immutable/",
        "assets: \"http://127.0.0.1:7500/static\"", "base: \"\""})
    EXPECT_NE(shell.find(part), std::string::npos) << part;
  // The start module the shell imports is embedded.
  size_t from = shell.find("import { start } from \"http://127.0.0.1:7500/");
  ASSERT_NE(from, std::string::npos);
  // Moves past the address and its slash, so that module becomes the text up to the closing quote
  // in the form the embedded table uses as its key, without a leading slash.
  from += std::string("import { start } from \"http://127.0.0.1:7500/").size();
  std::string module = shell.substr(from, shell.find('"', from) - from);
  EXPECT_NE(http::embedded::Find(module), nullptr) << module;
}

// A server on any other address than the default one serves every HTML
// file with the code loaded from the page's own server; nothing else
// changes, and on the default address the shell keeps its bytes.
TEST_F(ServerTest, ShellBeyondTheDefaultAddressLoadsItsCodeRelatively) {
  const std::string loopback = "http://127.0.0.1:7500/static";
  std::string built(http::Index());
  std::string relative = built;
  // Builds the expected text from the shell itself. The loop ends because the replacement no
  // longer contains the loopback address. The asserts after it make sure that the address was
  // there to replace; otherwise both expectations would be equal and the test would show nothing.
  for (size_t at = relative.find(loopback); at != std::string::npos; at = relative.find(loopback))
    relative.replace(at, loopback.size(), "/static");
  ASSERT_NE(relative, built);
  ASSERT_NE(relative.find("import { start } from \"/static/_app/immutable/"), std::string::npos);
  ASSERT_NE(relative.find("assets: \"/static\""), std::string::npos);

  for (const std::string host : {"127.0.0.1", "127.0.0.2", "0.0.0.0", "192.168.1.5", "::1"}) {
    SCOPED_TRACE(host);
    const std::string& want = host == "127.0.0.1" ? built : relative;
    TestServer server(*state, host);
    auto client = server.client();
    // With decompression off, the br body arrives as it was sent. The test unpacks it itself and
    // so sees that the compressed form carries the same rewritten addresses as the plain one.
    client.set_decompress(false);
    for (const char* path : {"/", "/assets/balance", "/static/", "/static/doctor.html",
                             "/static/ledger/posting.html"}) {
      auto plain = client.Get(path);
      ASSERT_TRUE(plain) << path;
      EXPECT_EQ(plain->status, 200) << path;
      EXPECT_EQ(plain->body, want) << path;
      auto br = client.Get(path, {{"Accept-Encoding", "br"}});
      ASSERT_TRUE(br) << path;
      EXPECT_EQ(br->get_header_value("Content-Encoding"), "br") << path;
      EXPECT_EQ(http::Unbrotli(br->body, want.size()), want) << path;
    }
    // The shell's start module is there, and the other files are untouched.
    size_t from = relative.find("from \"/static/") + std::string("from \"").size();
    std::string module = relative.substr(from, relative.find('"', from) - from);
    auto code = client.Get(module);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->status, 200) << module;
    EXPECT_EQ(code->body, http::embedded::Find(module.substr(1))->data);
  }
}

TEST_F(ServerTest, StaticFilesPagesAndMisses) {
  TestServer server(*state);
  auto client = server.client();
  std::string shell(http::Index());

  int pages = 0;
  for (const auto& file : http::embedded::Files()) {
    if (!file.path.starts_with("static/") || !file.path.ends_with(".html")) continue;
    ++pages;
    auto res = client.Get("/" + std::string(file.path));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, file.path == "static/index.html" ? 301 : 200) << file.path;
    if (file.path != "static/index.html") {
      EXPECT_EQ(res->body, shell) << file.path;
    }
  }
  // A page added to or dropped from the embedded build changes this number. It also shows that the
  // loop above did find files to check.
  EXPECT_EQ(pages, 24);

  auto balance = client.Get("/static/assets/balance.html");
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->get_header_value("Content-Type"), "text/html; charset=utf-8");

  // Below /static/ a miss is a 404 and not the shell, unlike misses elsewhere, so a request for a
  // missing script is not answered with a page of HTML.
  for (const char* missing : {"/static/_app/missing.js", "/static/nowhere/", "/static/assets/x"}) {
    auto res = client.Get(missing);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << missing;
    EXPECT_NE(res->body, shell) << missing;
  }

  struct Redirect {
    std::string path, location;
  };
  // A folder gets its slash, a file loses one, index.html is shortened to its folder, and a query
  // string survives the move. The client does not follow redirects unless told to, so the test
  // sees the 301 itself.
  for (const auto& r :
       std::vector<Redirect>{{"/static", "/static/"},
                             {"/static/index.html", "/static/"},
                             {"/static/ledger", "/static/ledger/"},
                             {"/static/_app/version.json/", "/static/_app/version.json"},
                             {"/static/ledger/index.html?x=1", "/static/ledger/?x=1"}}) {
    auto res = client.Get(r.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 301) << r.path;
    EXPECT_EQ(res->get_header_value("Location"), r.location) << r.path;
  }

  auto root = client.Get("/static/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->status, 200);
  EXPECT_EQ(root->body, shell);

  // The ledger folder is answered with a list of links, while /static/, which has an index.html,
  // gives the page.
  auto folder = client.Get("/static/ledger/");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->status, 200);
  EXPECT_NE(folder->body.find("<a href=\"posting.html\">posting.html</a>"), std::string::npos);
  EXPECT_NE(client.Get("/static/")->body.find("<title>Movra</title>"), std::string::npos);
}

TEST_F(ServerTest, StaticFilesHonourConditionalRequestsRangesAndTypes) {
  TestServer server(*state);
  auto client = server.client();
  const http::embedded::File* script = nullptr;
  for (const auto& file : http::embedded::Files())
    if (file.path.ends_with(".js")) script = &file;
  ASSERT_NE(script, nullptr);
  std::string path = "/" + std::string(script->path);

  auto full = client.Get(path);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 200);
  EXPECT_EQ(full->body, script->data);
  EXPECT_EQ(full->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  std::string etag = full->get_header_value("ETag");
  std::string modified = full->get_header_value("Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());

  // Each validator is enough on its own for a 304, and a tag that does not match gets the whole
  // file again.
  auto cached = client.Get(path, {{"If-None-Match", etag}});
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->status, 304);
  EXPECT_TRUE(cached->body.empty());
  auto unchanged = client.Get(path, {{"If-Modified-Since", modified}});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 304);
  auto stale = client.Get(path, {{"If-None-Match", "\"other\""}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);

  auto part = client.Get(path, {{"Range", "bytes=0-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, script->data.substr(0, 10));
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 0-9/" + std::to_string(script->data.size()));

  auto css = std::find_if(http::embedded::Files().begin(), http::embedded::Files().end(),
                          [](const auto& f) { return f.path.ends_with(".css"); });
  ASSERT_NE(css, http::embedded::Files().end());
  EXPECT_EQ(client.Get("/" + std::string(css->path))->get_header_value("Content-Type"),
            "text/css; charset=utf-8");
}

TEST_F(ServerTest, ResponsesAreCompressedWhenTheClientAcceptsGzip) {
  store({posting("1", "2023-04-01", "Assets:Checking", "INR", 100, 100),
         posting("1", "2023-04-01", "Income:Salary", "INR", -100, -100)});
  TestServer server(*state);
  auto plain = server.client();
  plain.set_decompress(false);
  auto compressed = server.client();
  for (const char* path : {"/api/ledger", "/static/ledger/posting.html"}) {
    // The uncompressed body is the reference. The second client unpacks what it receives, so equal
    // bodies show that compression lost nothing, and Content-Encoding shows that it was used.
    auto identity = plain.Get(path);
    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->has_header("Content-Encoding")) << path;
    auto gzip = compressed.Get(path, {{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(gzip);
    EXPECT_EQ(gzip->get_header_value("Content-Encoding"), "gzip") << path;
    EXPECT_EQ(gzip->get_header_value("Vary"), "Accept-Encoding") << path;
    EXPECT_EQ(gzip->body, identity->body) << path;
  }
}

// Scripts are sent as compressed at build time: never compressed per request,
// each form with its own validator, hashed build output cached for good.
TEST_F(ServerTest, StaticFilesTravelInTheirBuildTimeCompressedForms) {
  auto files = http::embedded::Files();
  // Looks for a script embedded in both compressed forms, since the cases below compare against
  // each of them. script refers into files, so files has to stay in scope.
  auto script = std::find_if(files.begin(), files.end(), [](const auto& f) {
    return f.path.starts_with("static/_app/immutable/") && f.path.ends_with(".js") &&
           !f.brotli.empty() && !f.gzip.empty();
  });
  ASSERT_NE(script, files.end());
  const std::string path = "/" + std::string(script->path);
  TestServer server(*state);
  auto client = server.client();
  client.set_decompress(false);

  struct Case {
    const char* accept;
    std::string_view body;
    const char* coding;  // "" for the file itself
  };
  // br is preferred when both codings are accepted, and also for *. A quality of 0 refuses a
  // coding: br;q=0, gzip;q=0.5 gives gzip, and gzip;q=0 alone gives the plain file.
  for (const Case& c :
       {Case{"gzip, deflate, br", script->brotli, "br"}, Case{"gzip", script->gzip, "gzip"},
        Case{"br;q=0, gzip;q=0.5", script->gzip, "gzip"}, Case{"*", script->brotli, "br"},
        Case{"identity", script->data, ""}, Case{"gzip;q=0", script->data, ""}}) {
    auto res = client.Get(path, {{"Accept-Encoding", c.accept}});
    ASSERT_TRUE(res) << c.accept;
    EXPECT_EQ(res->status, 200) << c.accept;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), c.coding) << c.accept;
    EXPECT_TRUE(res->body == c.body) << c.accept;
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding") << c.accept;
    EXPECT_EQ(res->get_header_value_count("Vary"), 1u) << c.accept;
    // 31536000 seconds are 365 days. A lifetime that long suits only names that change with the
    // content, which is why the page shells must not carry this header.
    EXPECT_EQ(res->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    std::string etag = res->get_header_value("ETag");
    auto again = client.Get(path, {{"Accept-Encoding", c.accept}, {"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304) << c.accept;
  }

  // A validator of one form does not stand for another.
  auto br = client.Get(path, {{"Accept-Encoding", "br"}});
  // The tag of the br form is sent with a request for gzip. A 304 here would leave the client with
  // br bytes where it asked for gzip, so the full answer has to come.
  auto gzip = client.Get(
      path, {{"Accept-Encoding", "gzip"}, {"If-None-Match", br->get_header_value("ETag")}});
  ASSERT_TRUE(gzip);
  EXPECT_EQ(gzip->status, 200);
  EXPECT_EQ(gzip->get_header_value("Content-Encoding"), "gzip");

  // Ranges count in the file's own bytes.
  auto part = client.Get(path, {{"Accept-Encoding", "br"}, {"Range", "bytes=0-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_FALSE(part->has_header("Content-Encoding"));
  EXPECT_EQ(part->body, script->data.substr(0, 10));

  // The shell is compressed the same way, and the page-shell pages are not
  // hashed build output.
  auto shell = client.Get("/assets/balance", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->get_header_value("Content-Encoding"), "br");
  auto page = client.Get("/static/assets/balance.html");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Cache-Control"));
}

TEST_F(ServerTest, RegisteredRoutesRedirectATrailingSlash) {
  TestServer server(*state);
  auto client = server.client();
  auto get = client.Get("/api/ledger/");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 301);
  EXPECT_EQ(get->get_header_value("Location"), "/api/ledger");
  auto post = client.Post("/api/sync/", "{}", "application/json");
  ASSERT_TRUE(post);
  // A 307 makes the client repeat the POST with its body, where after a 301 it may send a GET
  // instead.
  EXPECT_EQ(post->status, 307);
  EXPECT_EQ(post->get_header_value("Location"), "/api/sync");
}

// The redirect rule reads the same table the server registers.
TEST_F(ServerTest, EveryRouteOfTheTableRedirectsItsTrailingSlash) {
  TestServer server(*state);
  auto client = server.client();
  auto routes = http::Routes(*state);
  ASSERT_EQ(routes.size(), 44u);
  for (const auto& route : routes) {
    // Prefix routes are left out. The others are asked with POST unless they are GET routes, and
    // the answer expected is the redirect, not that of the route's handler.
    if (route.Prefix) continue;
    std::string path = std::string(route.Path) + "/";
    bool get = route.Method == "GET";
    auto res = get ? client.Get(path) : client.Post(path, "{}", "application/json");
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, get ? 301 : 307) << path;
    EXPECT_EQ(res->get_header_value("Location"), route.Path) << path;
  }
}

TEST_F(ServerTest, SyncDecodesItsBody) {
  TestServer server(*state);
  auto client = server.client();
  // An empty body, cut-off JSON, an array and a flag of the wrong type are each a 400, with a JSON
  // object that holds error and nothing else.
  for (const char* body : {"", "{", "[]", "{\"journal\": \"yes\"}"}) {
    auto res = client.Post("/api/sync", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    auto doc = parse(res->body);
    ASSERT_TRUE(doc.IsObject());
    ASSERT_TRUE(doc.HasMember("error")) << body;
    EXPECT_TRUE(doc["error"].IsString());
    EXPECT_EQ(doc.MemberCount(), 1u);
  }
  // An object without flags is valid and asks for no step, so it succeeds although the configured
  // journal does not exist.
  auto ok = client.Post("/api/sync", "{}", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "{\"success\":true}");
}

TEST_F(ServerTest, AFailingSyncStepAnswers500AndKeepsTheTables) {
  store({posting("1", "2023-04-01", "Assets:Checking", "INR", 100, 100)});
  TestServer server(*state);
  auto client = server.client();
  std::string before = client.Get("/api/ledger")->body;

  std::string logged;
  log::SetSinkForTesting(&logged);
  // The journal in the configuration does not exist.
  auto res = client.Post("/api/sync", R"({"journal": true})", "application/json");
  // The sink is detached before the asserts, since one that fails leaves the test at once and
  // takes logged with it.
  log::SetSinkForTesting(nullptr);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  auto doc = parse(res->body);
  ASSERT_TRUE(doc.IsObject());
  EXPECT_FALSE(doc["success"].GetBool());
  ASSERT_TRUE(doc["error"].IsString());
  EXPECT_NE(logged.find(doc["error"].GetString()), std::string::npos) << logged;

  EXPECT_EQ(client.Get("/api/ledger")->body, before);
}

// What an open page asks every few seconds: whether the data changed,
// whether the journal is being synced and why it could not be read; it
// stays out of the access log.
TEST_F(ServerTest, StatusAnswersTheGenerationAndTheJournalsError) {
  TestServer server(*state);
  auto client = server.client();
  // One connection: its next request is read only once the last one's
  // access line is written.
  client.set_keep_alive(true);
  // Asks for the status and returns it parsed. ASSERT cannot be used in a lambda that returns a
  // value, so a failed request is recorded with EXPECT, and the empty text handed to parse then
  // records a failure of its own.
  auto status = [&] {
    auto res = client.Get("/api/status");
    EXPECT_TRUE(res && res->status == 200);
    return parse(res ? res->body : "");
  };
  auto first = status();
  ASSERT_TRUE(first.IsObject());
  uint64_t generation = first["generation"].GetUint64();
  EXPECT_TRUE(first["watching"].GetBool());
  EXPECT_TRUE(first["journal_error"].IsNull());
  EXPECT_FALSE(first["syncing"].GetBool());
  {
    // Two marks are held at the same time. syncing is true while they live and false again once
    // both have gone at the end of the block.
    store::Store::SyncMark start(*state), watcher(*state);
    EXPECT_TRUE(status()["syncing"].GetBool());
  }
  EXPECT_FALSE(status()["syncing"].GetBool());

  std::string logged;
  log::SetSinkForTesting(&logged);
  auto failed = client.Post("/api/sync", R"({"journal": true})", "application/json");
  log::SetSinkForTesting(nullptr);
  ASSERT_TRUE(failed);
  ::testing::internal::CaptureStdout();
  // Capturing has begun only after the sync, so the output starts with this status request. The
  // ledger request after it shows that access lines are being written and caught; without that, a
  // missing status line would prove nothing.
  auto after = status();
  client.Get("/api/ledger");
  // The line is written once the answer is sent; a last request on the same
  // connection orders it.
  client.Get("/api/sync");
  std::string out = ::testing::internal::GetCapturedStdout();
  // A failed sync moves the generation on by one as well, so a page that watches the number learns
  // of the new error too.
  EXPECT_EQ(after["generation"].GetUint64(), generation + 1);
  ASSERT_TRUE(after["journal_error"].IsString());
  EXPECT_EQ(std::string(after["journal_error"].GetString()),
            parse(failed->body)["error"].GetString());
  EXPECT_EQ(out.find("/api/status"), std::string::npos) << out;
  EXPECT_NE(out.find("\"/api/ledger\""), std::string::npos) << out;
}

TEST_F(ServerTest, ListingsOfAnEmptyDatabase) {
  TestServer server(*state);
  auto client = server.client();
  EXPECT_EQ(client.Get("/api/ledger")->body, "{\"postings\":[]}");
  EXPECT_EQ(client.Get("/api/transaction")->body, "{\"transactions\":[]}");
  EXPECT_EQ(client.Get("/api/price")->body, "{\"prices\":{}}");
  EXPECT_EQ(client.Get("/api/ledger")->get_header_value("Content-Type"),
            "application/json; charset=utf-8");
}

TEST_F(ServerTest, ListingsOrderAndGroup) {
  // The rows go in neither by date nor by amount nor by id, so the order of the answers cannot
  // simply be that of insertion.
  store({
      posting("10", "2023-04-02", "Assets:Checking", "INR", -500, -500),
      posting("10", "2023-04-02", "Expenses:Food", "INR", 500, 500),
      posting("9", "2023-04-02", "Assets:Equity:ABC", "ABC", 2, 300),
      posting("9", "2023-04-02", "Assets:Checking", "INR", -300, -300),
      posting("100", "2023-04-01", "Income:Salary", "INR", -1000, -1000),
      posting("100", "2023-04-01", "Assets:Checking", "INR", 1000, 1000),
      posting("2", "2023-04-03", "Assets:Equity:ABC", "ABC", 1, 160),
      posting("2", "2023-04-03", "Assets:Checking", "INR", -160, -160),
  });
  TestServer server(*state);
  auto client = server.client();

  auto ledger = parse(client.Get("/api/ledger")->body);
  const auto& postings = ledger["postings"];
  ASSERT_EQ(postings.Size(), 8u);
  std::vector<std::string> order;
  for (const auto& p : postings.GetArray())
    order.push_back(std::string(p["date"].GetString()).substr(0, 10) + " " +
                    std::to_string(static_cast<int>(p["amount"].GetDouble())));
  // Newest day first, and within a day the larger amount first, across transactions: on 2 April
  // the 500 of one stands before the 300 of another.
  EXPECT_EQ(order, (std::vector<std::string>{"2023-04-03 160", "2023-04-03 -160", "2023-04-02 500",
                                             "2023-04-02 300", "2023-04-02 -300", "2023-04-02 -500",
                                             "2023-04-01 1000", "2023-04-01 -1000"}));
  for (const char* key : {"id", "transaction_id", "date", "payee", "account", "commodity",
                          "quantity", "amount", "market_amount"})
    EXPECT_TRUE(postings[0].HasMember(key)) << key;

  auto listing = parse(client.Get("/api/transaction")->body);
  const auto& transactions = listing["transactions"];
  std::vector<std::string> ids;
  for (const auto& t : transactions.GetArray()) ids.push_back(t["id"].GetString());
  // Transactions also run newest first. 9 and 10 share a day, and 9 comes first although 10 was
  // stored earlier and would sort before it as text.
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "9", "10", "100"}));
  const auto& nine = transactions[1];
  EXPECT_STREQ(nine["date"].GetString(), "2023-04-02T00:00:00Z");
  EXPECT_STREQ(nine["payee"].GetString(), "payee 9");
  ASSERT_EQ(nine["postings"].Size(), 2u);
  EXPECT_EQ(nine["postings"][0]["amount"].GetDouble(), 300);
  EXPECT_EQ(nine["postings"][0]["market_amount"].GetDouble(), 0);
  EXPECT_EQ(nine["postings"][1]["amount"].GetDouble(), -300);

  auto prices = parse(client.Get("/api/price")->body);
  ASSERT_TRUE(prices["prices"].IsObject());
  // No price was stored, so those of ABC come from its postings, amount divided by quantity: 160 /
  // 1 on 3 April and 300 / 2 = 150 on 2 April. INR, the default currency, gets none.
  EXPECT_EQ(prices["prices"].MemberCount(), 1u);
  EXPECT_FALSE(prices["prices"].HasMember("INR"));
  const auto& abc = prices["prices"]["ABC"];
  ASSERT_EQ(abc.Size(), 2u);
  EXPECT_STREQ(abc[0]["date"].GetString(), "2023-04-03T00:00:00Z");
  EXPECT_EQ(abc[0]["value"].GetDouble(), 160);
  EXPECT_EQ(abc[1]["value"].GetDouble(), 150);
}

TEST_F(ServerTest, SyncResetsThePriceCacheWhateverTheFlags) {
  store({posting("1", "2023-04-01", "Assets:Equity:ABC", "ABC", 2, 300)});
  model::price::UpsertAll(*db, "mutualfund", "100", {price("2023-04-01", "ABC", 150)});
  TestServer server(*state);
  auto client = server.client();
  auto count = [&] { return parse(client.Get("/api/price")->body)["prices"]["ABC"].Size(); };
  EXPECT_EQ(count(), 1u);
  model::price::UpsertAll(*db, "mutualfund", "100",
                          {price("2023-04-01", "ABC", 150), price("2023-04-02", "ABC", 155)});
  EXPECT_EQ(count(), 1u);  // still the cached generation

  // A refused post must not reset the cache, so the count is still 1 after it. The accepted sync
  // below has no flags set and resets it all the same, and the second price shows.
  auto foreign =
      client.Post("/api/sync", {{"Origin", "http://evil.example"}}, "{}", "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(count(), 1u);

  ASSERT_EQ(client.Post("/api/sync", "{}", "application/json")->status, 200);
  EXPECT_EQ(count(), 2u);
}

TEST_F(ServerTest, RefusesForeignHostsAndCrossSitePosts) {
  TestServer server(*state);
  TestServer everywhere(*state, "0.0.0.0");
  auto client = server.client();
  std::string self = "127.0.0.1:" + std::to_string(server.port());

  struct Case {
    const TestServer* server;
    std::string host;
    int status;
  };
  for (const auto& c : std::vector<Case>{{&server, "evil.example", 403},
                                         {&server, "evil.example:7500", 403},
                                         {&server, "localhost.evil.example", 403},
                                         {&server, "192.168.1.5:7500", 403},
                                         {&server, "localhost", 200},
                                         {&server, "LOCALHOST:7500", 200},
                                         {&server, "127.0.0.1:7500", 200},
                                         {&server, "[::1]:7500", 200},
                                         {&server, "[::1]", 200},
                                         {&everywhere, "192.168.1.5:7500", 200},
                                         {&everywhere, "[fe80::1]:7500", 200},
                                         {&everywhere, "evil.example:7500", 403}}) {
    auto res = c.server->client().Get("/api/ledger", {{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host;
  }

  struct Post {
    httplib::Headers headers;
    int status;
  };
  for (const auto& p :
       std::vector<Post>{{{{"Origin", "http://evil.example"}}, 403},
                         {{{"Origin", "null"}}, 403},
                         {{{"Origin", "http://127.0.0.1:1"}}, 403},
                         {{{"Sec-Fetch-Site", "cross-site"}}, 403},
                         {{{"Origin", "http://" + self}, {"Sec-Fetch-Site", "same-origin"}}, 200},
                         {{}, 200}}) {
    auto res = client.Post("/api/sync", p.headers, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, p.status);
  }
  // The check covers paths without a route too: this post would otherwise have been answered with
  // the shell.
  auto shell =
      client.Post("/nowhere", {{"Origin", "http://evil.example"}}, "{}", "application/json");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->status, 403);
}

TEST_F(ServerTest, AFailingHandlerAnswers500AndTheServerKeepsServing) {
  // A value JSON cannot carry refuses to serialise.
  store({posting("1", "2023-04-01", "Assets:Checking", "INR", 1, 1e308 * 10)});
  TestServer server(*state);
  auto client = server.client();
  std::string logged;
  log::SetSinkForTesting(&logged);
  // The stored amount, 1e308 * 10, has overflowed to infinity, for which JSON has no notation. The
  // client has to get a complete JSON error with status 500, not a listing that breaks off in the
  // middle.
  auto refused = client.Get("/api/transaction");
  log::SetSinkForTesting(nullptr);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 500);
  EXPECT_EQ(refused->body, std::string(R"({"error":")") + http::kUnwritableNumber + "\"}");
  EXPECT_NE(logged.find("JSON cannot carry"), std::string::npos) << logged;

  // A database failure is a fatal error inside the handler. The postings
  // in memory outlive the table until the caches are reset.
  db->With([](db::Conn& c) { c.Exec("DROP TABLE postings"); });
  state->ResetCaches();
  // Emptied so that the message looked for below comes from this request and not from the one
  // before.
  logged.clear();
  log::SetSinkForTesting(&logged);
  auto failed = client.Get("/api/ledger");
  log::SetSinkForTesting(nullptr);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body,
            R"x({"error":"no such table: postings (the database has not been filled yet: )x"
            R"x(`movra update` loads the journal and fetches the market data)"})x");
  EXPECT_NE(logged.find("no such table: postings"), std::string::npos) << logged;

  // A file-system failure of the editor: the journal's folder is gone.
  model::posting::Migrate(*db);
  reconfigure("journal_path: " + dir.file("gone/main.ledger") + "\n");
  TestServer editing(*state);
  auto listed = editing.client().Get("/api/editor/files");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 500);
  // The answer names the journal's folder, not the journal, and adds to the system's message which
  // setting the folder comes from.
  EXPECT_EQ(listed->body, "{\"error\":\"list " + dir.file("gone") +
                              ": No such file or directory (the folder of journal_path in the "
                              "configuration does not exist)\"}");

  auto after = client.Get("/api/sync");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// The listing is kept, and follows the journal's folder when it is changed
// outside movra, without a sync: at once, and kept again once it settles.
TEST_F(ServerTest, TheEditorListingFollowsTheFolder) {
  std::string journal = dir.write("main.ledger", "; one\n");
  reconfigure("journal_path: " + journal + "\n");
  // Lets the folder rest unchanged for a while. The 304 answers are asked for only after such a
  // pause, and the first one comes before the server starts because the journal has only just been
  // written.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  settle();
  TestServer server(*state);
  auto client = server.client();
  auto first = client.Get("/api/editor/files");
  ASSERT_TRUE(first);
  std::string tag = first->get_header_value("ETag");
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(client.Get("/api/editor/files", {{"If-None-Match", tag}})->status, 304);

  struct Case {
    const char* name;
    std::function<void()> change;
    const char* shown;  // in the answer
    const char* gone;   // from the answer
  };
  // The cases build on each other, so their order counts: the deletion removes the file that the
  // creation added. An answer still showing the state before the change fails on shown, on gone or
  // on both.
  const Case cases[] = {
      {"edit", [&] { dir.write("main.ledger", "; two\n"); }, "; two", "; one"},
      {"creation", [&] { dir.write("other.ledger", "; other\n"); }, "other.ledger", "; one"},
      {"deletion", [&] { std::filesystem::remove(dir.file("other.ledger")); }, "; two",
       "other.ledger"},
  };
  auto shows = [](const httplib::Result& res, const Case& c) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << c.name;
    EXPECT_NE(res->body.find(c.shown), std::string::npos) << c.name << ": " << res->body;
    EXPECT_EQ(res->body.find(c.gone), std::string::npos) << c.name << ": " << res->body;
  };
  for (const auto& c : cases) {
    c.change();
    // Sends the tag from before the change and does not wait. A 304 or the same tag again would
    // mean that the kept listing was still in use.
    auto atOnce = client.Get("/api/editor/files", {{"If-None-Match", tag}});
    shows(atOnce, c);
    EXPECT_NE(atOnce->get_header_value("ETag"), tag) << c.name;
    settle();
    auto settled = client.Get("/api/editor/files");
    shows(settled, c);
    tag = settled->get_header_value("ETag");
    EXPECT_EQ(client.Get("/api/editor/files", {{"If-None-Match", tag}})->status, 304) << c.name;
  }
}

TEST_F(ServerTest, WritesAnAccessLinePerRequest) {
  TestServer server(*state);
  auto client = server.client();
  ::testing::internal::CaptureStdout();
  auto res = client.Get("/api/ledger");
  // %0A decodes to a line feed, which written raw would begin a new line that reads like an access
  // line of its own. The log has to show it as \x0a inside the quotes.
  client.Get("/forged%0A2026/01/01 - 00:00:00 | 200 |");
  // The line is written once the answer is sent; a last request on the same
  // connection orders it.
  client.Get("/api/sync");
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(res);
  EXPECT_NE(out.find("| 200 |"), std::string::npos) << out;
  EXPECT_NE(out.find("127.0.0.1 | GET     \"/api/ledger\""), std::string::npos) << out;
  EXPECT_NE(out.find("ms |"), std::string::npos) << out;
  EXPECT_NE(out.find("\"/forged\\x0a2026/01/01"), std::string::npos) << out;
}

TEST_F(ServerTest, ATakenPortIsFatal) {
  TestServer server(*state);
  http::Server second;
  EXPECT_THROW(
      {
        try {
          http::Serve(second, "127.0.0.1", server.port());
        } catch (const movra::Error& e) {
          EXPECT_NE(std::string(e.what()).find("listen tcp 127.0.0.1:"), std::string::npos);
          // Thrown on so that EXPECT_THROW still sees it; the inner catch is there to check the
          // text.
          throw;
        }
      },
      movra::Error);
}

// Readers see the data before or after a sync, never a rewritten table with
// the caches of the data it replaced.
TEST_F(ServerTest, ReadersSeeOneGenerationWhileSyncsRun) {
  // The two journals differ in both listings: only the first has XYZ, only the second has DEF and
  // a second purchase of ABC. An answer mixed from the two would equal neither.
  const std::string a =
      "2023/04/01 Buy ABC\n    Assets:Equity:ABC    2 ABC @ 150 INR\n    Assets:Checking\n\n"
      "2023/05/01 Buy XYZ\n    Assets:Equity:XYZ    5 XYZ @ 10 INR\n    Assets:Checking\n";
  const std::string b =
      "2023/04/01 Buy ABC\n    Assets:Equity:ABC    2 ABC @ 150 INR\n    Assets:Checking\n\n"
      "2023/06/01 Buy more ABC\n    Assets:Equity:ABC    1 ABC @ 190 INR\n    Assets:Checking\n\n"
      "2023/06/02 Buy DEF\n    Assets:Equity:DEF    3 DEF @ 10 INR\n    Assets:Checking\n";
  std::string journal = dir.file("main.ledger");
  reconfigure("default_currency: INR\nledger_cli: ledger\njournal_path: " + journal + "\n");
  std::string logged;
  log::SetSinkForTesting(&logged);

  TestServer server(*state);
  auto client = server.client();
  auto sync = [&](const std::string& text) {
    dir.write("main.ledger", text);
    auto res = client.Post("/api/sync", R"({"journal": true})", "application/json");
    return res && res->status == 200;
  };
  auto answers = [&](const std::string& text) {
    EXPECT_TRUE(sync(text));
    return std::vector<std::string>{client.Get("/api/ledger")->body,
                                    client.Get("/api/price")->body};
  };
  // Leaves the second journal in place, so round 0, which writes the first, already changes the
  // data. Bodies are compared byte for byte, so syncing the same journal again must give the same
  // text, ids included.
  auto expectA = answers(a), expectB = answers(b);
  ASSERT_NE(expectA, expectB);
  ASSERT_NE(expectA[0].find("\"XYZ\""), std::string::npos) << expectA[0];

  std::atomic<bool> done = false;
  std::atomic<int> reads = 0, unexpected = 0;
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) {
    // i is captured by value, as the loop goes on while the thread runs. The rest is shared by
    // reference, with atomics for what the threads write. Three readers ask for the ledger and
    // three for the prices.
    readers.emplace_back([&, i] {
      auto reader = server.client();
      size_t which = i % 2;
      while (!done) {
        auto res = reader.Get(which ? "/api/price" : "/api/ledger");
        ++reads;
        if (!res || res->status != 200 ||
            (res->body != expectA[which] && res->body != expectB[which]))
          ++unexpected;
      }
    });
  }
  // Failures are counted here and checked after the joins. An ASSERT that failed before them would
  // return while the threads are still joinable, and their destructors would end the program.
  int failedSyncs = 0;
  for (int round = 0; round < 20; ++round)
    if (!sync(round % 2 ? b : a)) ++failedSyncs;
  done = true;
  for (auto& t : readers) t.join();
  log::SetSinkForTesting(nullptr);
  EXPECT_EQ(failedSyncs, 0);
  EXPECT_EQ(unexpected, 0);
  // Makes sure that the readers did run alongside the 20 syncs; with hardly any reads, zero
  // unexpected answers would say little.
  EXPECT_GT(reads, 20);
}

}  // namespace
}  // namespace movra
