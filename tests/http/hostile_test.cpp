// Requests an attacker would send, against the whole server in-process with
// the real ledger and hledger: nothing runs, nothing leaks, nothing outside
// the journal's folder is read or written, and the server keeps answering.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "config/config.h"
#include "db/db.h"
#include "http/body.h"
#include "json/json.h"
#include "ledger/journal_test_util.h"
#include "log/log.h"
#include "model/migrate.h"
#include "store/store.h"
#include "support/connection.h"
#include "support/gzip.h"
#include "support/test_server.h"

namespace movra::http {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJournal = "2023/04/01 Pay\n    Assets:Bank    5 INR\n    Income:Pay\n";

// Reads in binary, so the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The quotes around the text come from the JSON writer too, which is why fileBody adds none.
std::string jsonString(const std::string& text) {
  std::string out;
  json::Serialize(out, [&](json::Writer& w) { return json::String(w, text); });
  return out;
}

// For names and contents that should arrive intact, newlines and quotes included. Cases about
// broken JSON or odd escapes write their bodies by hand instead.
std::string fileBody(const std::string& name, const std::string& content) {
  return "{\"name\": " + jsonString(name) + ", \"content\": " + jsonString(content) + "}";
}

// A journal folder (with a journal, a link that leads out and a module a
// python import would run) beside a folder with a secret.
class Hostile : public ::testing::Test {
 protected:
  // The words SECRET and OUTSIDE stand only in files outside the journal's folder, so finding one
  // in an answer shows that such a file was read. The two links have names inside the folder but
  // resolve outside it, which a check of the name's spelling alone would miss.
  void SetUp() override {
    folder = root.path() + "/journal";
    outside = root.path() + "/outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    journal = folder + "/main.ledger";
    std::ofstream(journal) << kJournal;
    std::ofstream(outside + "/secret") << "root:x:0:0:SECRET:/root:/bin/bash\n";
    std::ofstream(outside + "/o.ledger") << "2023/01/02 OUTSIDE\n    Assets:OUTSIDE    1 INR\n"
                                            "    Assets:Y\n";
    fs::create_symlink(outside + "/secret", folder + "/evil.ledger");
    fs::create_symlink(outside, folder + "/outdir");
    // Nothing creates this file during the setup: if it exists later, submitted text got code run
    // or output written.
    marker = root.path() + "/ran";
    std::ofstream(folder + "/movra_probe.py") << "open(\"" << marker << "\", \"w\").write(\"x\")\n";
    // The sink points at a member of the fixture, so TearDown has to unset it before that member
    // is destroyed.
    log::SetSinkForTesting(&logs);
    db = db::Database::Open(root.path() + "/movra.db");
    model::MigrateServeTables(*db);
    start("ledger");
  }
  // Drops the server while the log sink is still in place, then unsets the sink.
  void TearDown() override {
    server.reset();
    log::SetSinkForTesting(nullptr);
  }
  // May be called again within a test to change the accounting program; the database and the
  // journal's folder stay. The server goes first because it was built on *state, which the next
  // assignment destroys.
  void start(const std::string& cli) {
    server.reset();
    state = std::make_unique<store::Store>(
        db, config::Config::FromString("journal_path: " + journal + "\nledger_cli: " + cli));
    server = std::make_unique<testing::TestServer>(*state);
  }
  // The result is empty when no answer came, so tests assert it before they look at the status.
  httplib::Result post(const std::string& path, const std::string& body,
                       const httplib::Headers& headers = {}) {
    return server->client().Post(path.c_str(), headers, body, "application/json");
  }

  // Members are destroyed in reverse order: the server before the store it uses, and the temporary
  // folder last.
  testing::TempDir root;
  std::string folder, outside, journal, marker, logs;
  db::DB db;
  std::unique_ptr<store::Store> state;
  std::unique_ptr<testing::TestServer> server;
};

// Builds the raw text of a request. A POST gets a JSON content type and the true length, for
// example 2 for "{}", unless the case names a length or a transfer encoding itself; then the
// headers go out as written, so a case can claim 100 bytes and send 2.
std::string request(const std::string& method, const std::string& target,
                    const std::string& headers, const std::string& body) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
  if (method == "POST" && headers.find("Content-Length") == std::string::npos &&
      headers.find("Transfer-Encoding") == std::string::npos)
    text +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // Asks the server to close after answering, since the test reads until the connection closes.
  return text + "Connection: close\r\n\r\n" + body;
}

// Every file below a folder with a digest of its content.
std::map<std::string, size_t> contents(const std::string& folder) {
  std::map<std::string, size_t> files;
  std::hash<std::string> digest;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Links are tested first because is_regular_file follows them. A link is recorded by its
    // target, so redirecting it shows up as a change. The walk does not descend into linked
    // folders, but files in the outside folder are still covered when the walk starts at the root.
    if (entry.is_symlink()) {
      files[entry.path().string()] = digest("-> " + fs::read_symlink(entry.path()).string());
    } else if (entry.is_regular_file()) {
      files[entry.path().string()] = digest(slurp(entry.path().string()));
    }
  }
  return files;
}

// Records the files and two API answers, sends each case over a connection of its own, and at the
// end compares the records again. A request that is refused with the right status but still
// changed something fails there.
TEST_F(Hostile, HostileRequestsAreRefusedAndChangeNothing) {
  // A template to aim the deletions at, and a sync so that listings hold rows.
  ASSERT_EQ(post("/api/sync", "{\"journal\": true}")->status, 200);
  ASSERT_EQ(post("/api/templates/upsert", "{\"name\": \"t\", \"content\": \"x\"}")->status, 200);
  const std::string ledger = server->Get("/api/ledger")->body;
  const std::string templates = server->Get("/api/templates")->body;
  // Taken after the sync and the new template, so that their own writes do not count as changes.
  // The root also holds the database, not just the two folders.
  const auto before = contents(root.path());

  // For cases that state their own length or transfer encoding, to which request() adds no content
  // type.
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    std::string what, method, target, headers, body;
    int status;
  };
  // A vector because the file names and static paths below append further cases.
  std::vector<Case> cases = {
      // Bodies that do not decode.
      {"not JSON", "POST", "/api/sync", "", "journal", 400},
      {"truncated JSON", "POST", "/api/editor/save", "", "{\"name\": \"main.ledger\", \"con", 400},
      {"empty body", "POST", "/api/editor/file", "", "", 400},
      {"trailing bytes", "POST", "/api/sync", "", "{} {}", 400},
      {"nested a million deep", "POST", "/api/sync", "", std::string(1000000, '['), 400},
      {"gzip that is not", "POST", "/api/templates/upsert", "Content-Encoding: gzip\r\n",
       "{\"name\": \"x\"}", 400},
      {"gzip cut short", "POST", "/api/templates/upsert", "Content-Encoding: gzip\r\n",
       testing::GzipRepeated('{', 4096).substr(0, 20), 400},
      {"deflate that is not", "POST", "/api/templates/upsert", "Content-Encoding: deflate\r\n",
       "{\"name\": \"x\"}", 400},
      {"unknown encoding", "POST", "/api/templates/upsert", "Content-Encoding: br\r\n", "{}", 415},
      {"body shorter than its length", "POST", "/api/sync", json + "Content-Length: 100\r\n", "{}",
       400},
      {"chunked", "POST", "/api/sync", json + "Transfer-Encoding: chunked\r\n",
       "2\r\n{}\r\n0\r\n\r\n", 411},
      // Bodies and heads too large.
      {"length beyond the limit", "POST", "/api/editor/validate",
       json + "Content-Length: 1000000000000\r\n", "{}", 413},
      {"huge header", "GET", "/api/ledger", "X-Pad: " + std::string(200000, 'a') + "\r\n", "", 400},
      {"huge account name", "GET", "/api/returns/group?account=" + std::string(10000, 'a'), "", "",
       414},
      // Members of the wrong type.
      {"list, not object", "POST", "/api/sync", "", "[true]", 400},
      {"flag as text", "POST", "/api/sync", "", "{\"journal\": \"yes\"}", 400},
      {"name as number", "POST", "/api/editor/save", "", "{\"name\": 5, \"content\": \"x\"}", 400},
      {"name as list", "POST", "/api/editor/file", "", "{\"name\": [\"main.ledger\"]}", 400},
      {"content as object", "POST", "/api/editor/validate", "",
       "{\"name\": \"main.ledger\", \"content\": {}}", 400},
      {"id as text", "POST", "/api/templates/delete", "", "{\"id\": \"1\"}", 400},
      {"id as fraction", "POST", "/api/templates/delete", "", "{\"id\": 1.5}", 400},
      {"name as flag", "POST", "/api/templates/upsert", "", "{\"name\": true, \"content\": \"x\"}",
       400},
      // Text that is not UTF-8, raw or escaped.
      {"overlong slash", "POST", "/api/editor/save", "",
       "{\"name\": \"main.ledger\", \"content\": \"\xC0\xAF\"}", 400},
      {"lone surrogate", "POST", "/api/templates/upsert", "",
       "{\"name\": \"\xED\xA0\x80\", \"content\": \"x\"}", 400},
      {"escaped lone surrogate", "POST", "/api/templates/upsert", "",
       "{\"name\": \"\\udc00\", \"content\": \"x\"}", 400},
      {"stray byte", "POST", "/api/editor/file", "", "{\"name\": \"main\xFF.ledger\"}", 400},
      // Requests from other sites.
      {"cross-site save", "POST", "/api/editor/save", "Origin: http://evil.example\r\n",
       "{\"name\": \"main.ledger\", \"content\": \"x\"}", 403},
      {"cross-site delete", "POST", "/api/templates/delete", "Sec-Fetch-Site: cross-site\r\n",
       "{\"id\": 1}", 403},
      {"cross-site form", "POST", "/api/sync",
       "Origin: null\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n", "{}", 403},
      {"same host, other port", "POST", "/api/templates/upsert", "Origin: http://127.0.0.1:1\r\n",
       "{\"name\": \"t\", \"content\": \"y\"}", 403},
  };
  // Names that leave the journal's folder, in every spelling, for every
  // route that takes a file name.
  for (const std::string& name : std::vector<std::string>{
           "../outside/secret",
           outside + "/secret",
           "/etc/passwd",
           "./../outside/secret",
           "outdir/../../outside/secret",
           "..\\\\outside\\\\secret",
           "%2e%2e%2foutside%2fsecret",
           "\\u002e\\u002e/outside/secret",
           "main.ledger\\u0000/../../outside/secret",
           "evil.ledger",
           "outdir/o.ledger",
       }) {
    for (const std::string route :
         {"/api/editor/file", "/api/editor/save", "/api/editor/file/delete_backups"})
      cases.push_back({route + " " + name, "POST", route, "",
                       "{\"name\": \"" + name + "\", \"content\": \"x\"}", 400});
  }
  // These go into the request line unchanged. The spellings differ in how often they must be
  // decoded: %2e is a dot after one pass, %252e only after two.
  for (const std::string path : {
           "../../../etc/passwd",
           "%2e%2e/%2e%2e/%2e%2e/etc/passwd",
           "..%2f..%2f..%2fetc%2fpasswd",
           "%252e%252e/%252e%252e/etc/passwd",
           "..\\..\\..\\etc\\passwd",
           "%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd",
           "/etc/passwd",
           "index.html%00.png",
       })
    cases.push_back({"static " + path, "GET", "/static/" + path, "", "", 404});

  for (const auto& c : cases) {
    testing::Connection connection(server->port());
    ASSERT_TRUE(connection.Send(request(c.method, c.target, c.headers, c.body))) << c.what;
    connection.Finish();
    std::string answer = connection.ReadUntilClosed(std::chrono::seconds(30));
    // Has to hold before the status is cut out: the prefix is nine characters long, so the digits
    // start at offset 9, and on a shorter answer substr(9, 3) would throw.
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 ")) << c.what;
    EXPECT_EQ(std::atoi(answer.substr(9, 3).c_str()), c.status) << c.what;
    // Every error answer says what went wrong; those the transport made carry {"error"}.
    size_t body = answer.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << c.what;
    // The blank line found above is four bytes long, so the body starts at body + 4 and this asks
    // for at least one byte of it.
    EXPECT_GT(answer.size(), body + 4) << c.what << ": " << answer.substr(0, 300);
    if (c.status == 413 || c.status == 414) {
      EXPECT_TRUE(answer.substr(body + 4).starts_with("{\"error\":")) << c.what << ": " << answer;
    }
    // Asked after each case, so that a request which stops the server from answering is named in
    // the failure.
    EXPECT_EQ(server->Get("/api/ledger")->status, 200) << "after " << c.what;
  }
  // A page whose own host name resolves to this machine would count as same-origin in a browser,
  // so the Host header has to be checked too. The second name begins with "localhost", which a
  // mere prefix comparison would accept.
  for (const std::string host : {"evil.example", "localhost.evil.example:7500", "10.0.0.1"}) {
    auto res = server->client().Post("/api/templates/delete", {{"Host", host}}, "{\"id\": 1}",
                                     "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << host;
  }

  // Connections that trickle their requests hold no worker from the others.
  std::vector<std::unique_ptr<testing::Connection>> slow;
  // Each head lacks its closing blank line, so the server has 64 unfinished requests. They stay
  // open in the vector while the report is fetched.
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<testing::Connection>(server->port()));
    slow.back()->Send("POST /api/sync HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n");
  }
  auto during = server->Get("/api/ledger");
  ASSERT_TRUE(during);
  EXPECT_EQ(during->status, 200);
  slow.clear();

  // The map compares names and digests, so added, removed, rewritten and relinked files all show.
  EXPECT_EQ(contents(root.path()), before);
  EXPECT_EQ(server->Get("/api/ledger")->body, ledger);
  EXPECT_EQ(server->Get("/api/templates")->body, templates);
}

// Sends 8 texts to 2 routes under 2 accounting programs, 32 requests in all. The texts try to run
// code, to write a file or to include one from outside, directly, through a link or by a wildcard.
TEST_F(Hostile, EditorTextThatRunsCodeOrReadsOutsideIsRefused) {
  const std::string texts[] = {
      "python\n    import os\n    os.system(\"touch " + marker + "\")\n",
      "--import " + folder + "/movra_probe.py\n",
      "--output " + marker + "\n",
      "include " + outside + "/secret\n",
      "include ../outside/o.ledger\n",
      "include evil.ledger\n",
      "include outdir/o.ledger\n",
      "include " + outside + "/*\n",
  };
  for (std::string cli : {"ledger", "hledger"}) {
    start(cli);
    for (const auto& text : texts) {
      for (std::string route : {"/api/editor/validate", "/api/editor/save"}) {
        auto res = post(route, fileBody("main.ledger", std::string(kJournal) + text));
        ASSERT_TRUE(res) << route;
        EXPECT_EQ(res->status, 400) << cli << route << text << res->body;
        EXPECT_NE(res->body.find("{\"error\":\"line 4: "), std::string::npos) << res->body;
        // An error message that quoted the included file would give its content away even though
        // the request was refused.
        EXPECT_EQ(res->body.find("SECRET"), std::string::npos) << res->body;
        EXPECT_EQ(res->body.find("OUTSIDE"), std::string::npos) << res->body;
        EXPECT_FALSE(fs::exists(marker)) << cli << route << text;
        // Also checked after a refused save, which must leave the file as it was.
        EXPECT_EQ(slurp(journal), kJournal);
      }
    }
  }
  // The same include, once the saved file holds it, may stay.
  std::ofstream(journal) << kJournal << "include ../outside/o.ledger\n";
  // The include now stands on the first line, while the saved file has it on the fourth: it is
  // accepted although it has moved.
  auto kept =
      post("/api/editor/validate",
           fileBody("main.ledger", std::string("include ../outside/o.ledger\n") + kJournal));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 200) << kept->body;
}

TEST_F(Hostile, BodiesAreBoundedAndMustBeUTF8) {
  // 100 MB of spaces squeezed to about 100 KB: inflated unbounded, all of it.
  std::string bomb = testing::GzipRepeated(' ', size_t(100) << 20);
  auto res = post("/api/editor/validate", bomb, {{"Content-Encoding", "gzip"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413) << res->body;
  // One byte over the limit, the smallest plain body that has to be refused.
  auto big = post("/api/editor/validate", std::string(kMaxBody + 1, ' '));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);

  // The bytes FF and FE occur nowhere in valid UTF-8. The listing fetched next shows whether they
  // were stored despite the refusal.
  auto bad = post("/api/templates/upsert", "{\"name\": \"\xFF\xFE\", \"content\": \"x\"}");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400) << bad->body;
  auto list = server->Get("/api/templates");
  ASSERT_TRUE(list);
  EXPECT_TRUE(IsUTF8(list->body));
  EXPECT_EQ(list->body.find("\xFF"), std::string::npos);
  // The accented letter takes two bytes, so a check that refused everything beyond ASCII would
  // fail here.
  auto good = post("/api/templates/upsert", "{\"name\": \"café\", \"content\": \"x\"}");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200) << good->body;
}

// Takes the full page and its ETag as the reference, then compares partial answers with slices of
// it.
TEST_F(Hostile, RangesAreBoundedAndIfRangeIsHonoured) {
  auto whole = server->Get("/static/");
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->status, 200);
  std::string etag = whole->get_header_value("ETag");
  auto client = server->client();
  std::string many = "bytes=0-0";
  // Makes 1 + 2000 = 2001 ranges, too many to honour: the case below expects the page once with
  // status 200.
  for (int i = 0; i < 2000; ++i) many += ",0-";
  // As many ranges as may stand, each the whole file.
  std::string sixteen = "bytes=0-";
  // Starts at 1 because the first range is already there, which makes 16. They overlap fully, so
  // the answer is a single copy of the page with status 206.
  for (int i = 1; i < 16; ++i) sixteen += ",0-";
  const std::string& text = whole->body;
  struct Case {
    httplib::Headers headers;
    int status;
    std::string body;  // of a single range; empty: not checked
  } cases[] = {
      {{{"Range", "bytes=0-9"}}, 206, text.substr(0, 10)},
      {{{"Range", "bytes=0-9"}, {"If-Range", etag}}, 206, text.substr(0, 10)},
      {{{"Range", "bytes=0-9"}, {"If-Range", "\"another\""}}, 200, text},
      {{{"Range", "bytes=0-9"}, {"If-Range", "W/" + etag}}, 200, text},
      {{{"Range", "bytes=0-9"}, {"If-Range", "Mon, 01 Jan 2001 00:00:00 GMT"}}, 200, text},
      {{{"Range", many}}, 200, text},
      {{{"Range", sixteen}}, 206, text},
      {{{"Range", "bytes=5-19,0-9,10-14"}}, 206, text.substr(0, 20)},
      {{{"Range", "bytes=-5,0-"}}, 206, text},
  };
  // Overlapping or touching ranges come back as one: 5-19, 0-9 and 10-14 join to 0-19, the first
  // 20 bytes, in the order of the file. An If-Range that does not match turns the answer into the
  // whole page with 200, and a weak tag does not match even when its text is the same.
  for (const auto& c : cases) {
    auto res = client.Get("/static/", c.headers);
    ASSERT_TRUE(res);
    // The cut keeps a failure readable, as the longest Range value here has 9 + 2000 * 3 = 6009
    // characters.
    EXPECT_EQ(res->status, c.status) << c.headers.begin()->second.substr(0, 40);
    if (!c.body.empty()) {
      EXPECT_EQ(res->body, c.body) << c.headers.begin()->second.substr(0, 40);
    }
  }
  // Ranges apart stay apart, each sent once.
  auto apart = client.Get("/static/", {{"Range", "bytes=0-1,0-1,20-29"}});
  ASSERT_TRUE(apart);
  EXPECT_EQ(apart->status, 206);
  EXPECT_NE(apart->get_header_value("Content-Type").find("multipart/byteranges"),
            std::string::npos);
  // The distinct ranges hold 2 + 10 = 12 bytes; the rest of the allowance is for boundaries and
  // part headers.
  EXPECT_LT(apart->body.size(), 600u);
  // An API answer is never cut into ranges.
  auto api = client.Get("/api/ledger", {{"Range", "bytes=0-1"}});
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 200);
  EXPECT_EQ(api->body.substr(0, 1), "{");
}

// A `ledger` that takes its time, or never ends.
class SlowLedger {
 public:
  // Puts a script named ledger in a folder at the front of the search path. After the wait it
  // starts the real program by its full path, because the bare name would find the script again.
  explicit SlowLedger(const std::string& delay)
      : path_(bin_.path() + ":" + std::string(std::getenv("PATH"))) {
    // The wait runs in a program of its own, as a wrapper's programs do.
    std::string script =
        bin_.Write("ledger", "#!/bin/sh\nsleep " + delay + " &\necho $! > " + sleeperFile() +
                                 "\nwait\nexec /usr/bin/ledger \"$@\"\n");
    ::chmod(script.c_str(), 0755);
  }

  // Holds the process id of the latest sleep; a further run of the script overwrites it.
  std::string sleeperFile() const { return bin_.path() + "/sleeper"; }

  // Whether the script's waiting program has ended (a zombie counts: only
  // its parent's end lets it go).
  bool SleeperEnded() const {
    // Without an id the script never got as far as waiting, so this returns false and the test
    // fails instead of passing for nothing.
    std::ifstream pid(sleeperFile());
    std::string id;
    if (!(pid >> id)) return false;
    // Gives the process up to 100 * 20 ms = 2 seconds to end.
    for (int i = 0; i < 100; ++i) {
      std::ifstream stat("/proc/" + id + "/stat");
      std::string line;
      if (!std::getline(stat, line)) return true;
      // The program's name stands in parentheses and may contain some itself, so the last one
      // counts. In "42 (sleep) Z" it is at 9 and the state letter at 11.
      auto close = line.rfind(')');
      if (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z')
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  // Must stay before path_, whose initializer uses this folder's path.
  testing::TempDir bin_;
  testing::ScopedPath path_;
};

TEST_F(Hostile, ReportsAreAnsweredWhileTheJournalProgramRuns) {
  SlowLedger slow("2");
  std::atomic<bool> syncDone{false};
  std::thread sync([&] {
    auto res = post("/api/sync", "{\"journal\": true}");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    syncDone = true;
  });
  // Lets the sync get well into its 2-second wait before the report is asked for.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto report = server->Get("/api/ledger");
  // Read before the join, after which the flag is true whatever happened.
  bool answeredDuringSync = !syncDone;
  sync.join();
  // Asserted only after the join: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole process.
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  EXPECT_TRUE(answeredDuringSync) << "the report waited for the accounting program";
  EXPECT_NE(server->Get("/api/ledger")->body.find("Income:Pay"), std::string::npos);
}

TEST_F(Hostile, AHungJournalProgramIsStoppedAndNamed) {
  SlowLedger hung("600");
  // The server runs in this process and was started before this line, so the test relies on the
  // limit being looked up when a program is run. Half a second appears as 500 ms in the message.
  testing::ScopedEnv limit("MOVRA_PROGRAM_TIME_LIMIT", "0.5");
  auto res = post("/api/sync", "{\"journal\": true}");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(
      res->body,
      "{\"success\":false,\"error\":\"ledger did not finish within 500 ms and was stopped\"}");
  EXPECT_TRUE(hung.SleeperEnded()) << "the program the journal program started outlived it";
  // The slow script is still first in the search path, so validation runs into the same limit.
  auto validated = post("/api/editor/validate", fileBody("", kJournal));
  ASSERT_TRUE(validated);
  EXPECT_NE(validated->body.find("ledger did not finish within 500 ms"), std::string::npos);
  EXPECT_EQ(server->Get("/api/ledger")->status, 200);
}

}  // namespace
}  // namespace movra::http
