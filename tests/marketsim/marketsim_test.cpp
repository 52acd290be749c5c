// The simulator must speak the services' shapes exactly, since movra's
// fetchers are written and tested against it and must then work unchanged
// against the real services.

#include "support/marketsim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace movra {
namespace {

using testsupport::MarketSim;
namespace chrono = std::chrono;

// Expected values further down, such as "14-06-2024" and Day(2024, 6, 14), repeat this date and
// have to change with it. Being a weekday, it has a price of its own.
constexpr const char* kToday = "2024-06-14";  // a Friday
// The NAV test expects strong growth with visible daily moves from the first two and a smooth,
// slower rise from the third, a debt fund.
const std::vector<std::string> kDemoFunds = {"120716", "122639", "119533"};
const std::vector<std::string> kDemoNps = {"SM008001", "SM008002", "SM008003"};

// The query text movra's portfolio fetcher sends, written out here on its own
// so that the simulator is held to the text rather than to its own copy.
std::string PortfolioQuery(const std::string& code) {
  // The code is pasted in without quotes, and spacing counts: the simulator refuses a text that
  // differs by a single space. The double space in 'Other Scheme - Other  ETFs' is part of the
  // category's name.
  return "\n"
         "SELECT coalesce(nullIf(i.issuer, ''), nullIf(i.name, ''), p.name) as name,\n"
         "       p.isin as isin,\n"
         "       p.percentage_to_nav as percentage_to_nav,\n"
         "       nullIf(i.type, '') as type,\n"
         "       nullIf(i.rating, '') as rating,\n"
         "       nullIf(i.industry, '') as industry\n"
         "FROM latest_portfolio p\n"
         "JOIN scheme s ON p.fund_id = s.fund_id\n"
         "LEFT JOIN security i ON p.isin = i.isin\n"
         "WHERE s.code = " +
         code +
         "\n"
         "      AND s.category not in ('Hybrid Scheme - Arbitrage Fund', 'Other Scheme - FoF "
         "Overseas', 'Other Scheme - Other  ETFs', 'Other Scheme - FoF Domestic')\n"
         "      AND p.percentage_to_nav > 0\n";
}

// A body that is not JSON is recorded as a test failure, but the caller goes on with the unusable
// document. An ASSERT cannot be used here, since it returns without a value.
rapidjson::Document ParseJSON(const std::string& body) {
  rapidjson::Document doc;
  doc.Parse(body.data(), body.size());
  EXPECT_FALSE(doc.HasParseError()) << body.substr(0, 200);
  return doc;
}

// Unlike ParseJSON, this records no failure, so tests can use it to demand that a body is not
// JSON.
bool ParsesAsJSON(const std::string& body) {
  rapidjson::Document doc;
  doc.Parse(body.data(), body.size());
  return !doc.HasParseError();
}

// The value must be an object. Comparing sets makes the check independent of the order of members,
// yet an extra or missing one still fails.
std::set<std::string> Keys(const rapidjson::Value& obj) {
  std::set<std::string> keys;
  for (const auto& m : obj.GetObject()) keys.insert(m.name.GetString());
  return keys;
}

// Comma-separated records with lenient quoting: a quote inside an unquoted
// field is literal, as it is for movra's reader of the directory.
std::vector<std::vector<std::string>> ParseCSV(const std::string& text) {
  // The scan keeps two flags: quoted while inside a quoted field, and fieldStart until a field has
  // received its first character. A record is stored at its line break, and text without a final
  // break is picked up after the loop.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, fieldStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // The end of the text counts as a line break, so a closing quote in the very last position
    // still closes its field.
    char next = i + 1 < text.size() ? text[i + 1] : '\n';
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (next == '"') {
        // A doubled quote stands for one, so "a""b" is read as a"b; the index moves past the
        // second quote to keep it from being seen as a closing one.
        field += '"';
        ++i;
      } else if (next == ',' || next == '\r' || next == '\n') {
        // A quote closes the field just when a separator or line end follows. The separator itself
        // is handled in the next round, outside the quotes.
        quoted = false;
      } else {
        // A lone quote in the middle of a quoted field is kept as text, so "a"b" also gives a"b.
        field += '"';
      }
      continue;
    }
    // A quote opens a quoted field only in first position; in 5" pipe it falls through to the last
    // branch and stays in the text.
    if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before it is filled again.
      field.clear();
      fieldStart = true;
    } else if (c == '\r' && next == '\n') {
      // The carriage return of a CRLF pair is dropped, and the line feed that follows ends the
      // record. A carriage return on its own is kept as text.
      continue;
    } else if (c == '\n') {
      fields.push_back(std::move(field));
      records.push_back(std::move(fields));
      field.clear();
      fields.clear();
      fieldStart = true;
    } else {
      field += c;
      fieldStart = false;
    }
  }
  // Text that ends in a line break leaves nothing here, so no empty record is added at the end.
  if (!field.empty() || !fields.empty()) {
    fields.push_back(field);
    records.push_back(fields);
  }
  return records;
}

bool ValidISIN(const std::string& isin) {
  // Two letters, nine letters or digits and a final check digit. The pattern also guarantees that
  // the conversion below meets nothing but capitals and digits.
  if (!std::regex_match(isin, std::regex("[A-Z]{2}[A-Z0-9]{9}[0-9]"))) return false;
  std::string digits;
  // Letters become two digits, A as 10 up to Z as 35, so US0000000002 turns into 30280000000002.
  for (char c : isin) digits += std::isdigit(c) ? std::string(1, c) : std::to_string(c - 'A' + 10);
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    // Counting from the right, the digit beside the check digit and every second one after it are
    // doubled, with 9 taken off a two-digit result: 7 gives 14 and then 5. For 30280000000002 the
    // sum is 2 + 8 + 4 + 6 = 20, a multiple of ten, so the number is valid.
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
  }
  return sum % 10 == 0;
}

// A day past the end of its month rolls over instead of failing: 31 April becomes 1 May.
chrono::sys_days Day(int y, int m, int d) { return chrono::sys_days(chrono::year(y) / m / d); }

bool Weekday(chrono::sys_days d) {
  chrono::weekday w(d);
  return w != chrono::Saturday && w != chrono::Sunday;
}

// Holds copies of the parts of an answer, so it stays usable after the client is gone. Status -1
// means that no HTTP answer came, 0 that nothing was fetched.
struct Fetched {
  int status = 0;
  std::string contentType, body;
};

// Everything a client could read from one connection, until the server closed it.
std::string RawGet(int port, const std::string& path) {
  // A plain socket is used because an HTTP client reports a broken answer as a failure and does
  // not show which bytes arrived.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  // Bounds each wait to five seconds, so a server that keeps the connection open cannot hang the
  // test.
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    // A text of its own keeps a refused connection apart from one that was accepted and closed
    // without a byte, which gives an empty string.
    return "<no connection>";
  }
  // Connection: close asks the server to end the connection after the answer, which is what ends
  // the read loop below.
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  send(fd, request.data(), request.size(), 0);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

// The tests share one simulator process, started before the first and stopped after the last, so
// what a test changes in it has to be undone by the reset in SetUp.
class MarketSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim_ = new MarketSim({"--today", kToday}); }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  // Faults and logged requests of an earlier test would otherwise carry over; the request log
  // test, for one, expects exactly one entry.
  void SetUp() override { sim_->Reset(); }

  // A new client for each call means that a connection broken by a fault is not reused by the next
  // request.
  static httplib::Client Client() {
    httplib::Client c(sim_->Host(), sim_->Port());
    c.set_read_timeout(10);
    return c;
  }

  static Fetched From(const httplib::Result& res) {
    // The result is empty when the connection failed or the answer was cut off, and reading its
    // fields would then be invalid.
    if (!res) return {-1, "", ""};
    return {res->status, res->get_header_value("Content-Type"), res->body};
  }

  static Fetched Get(const std::string& path) { return From(Client().Get(path)); }

  // The defaults give a request the simulator accepts: a user name, no password and the JSON
  // format. The query argument includes its question mark, so an empty one leaves the format out.
  static Fetched PostPortfolio(const std::string& body, const std::string& user = "movra",
                               const std::string& password = "",
                               const std::string& query = "?default_format=JSON") {
    auto c = Client();
    // With both empty no Authorization header is sent at all, which is a case of its own in the
    // credentials test.
    if (!user.empty() || !password.empty()) c.set_basic_auth(user, password);
    return From(c.Post("/" + query, body, "text/plain"));
  }

  // One typical request of an endpoint, by its switch name.
  static Fetched Fetch(const std::string& endpoint) {
    // These names are the ones SetFault takes, and the chain has to cover every entry of
    // kEndpoints. The requests are fixed, so two calls can be compared byte for byte.
    if (endpoint == "amfi") return Get("/DownloadSchemeData_Po.aspx?mf=0");
    if (endpoint == "mfnav") return Get("/mf/120716");
    if (endpoint == "portfolio") return PostPortfolio(PortfolioQuery("119533"));
    if (endpoint == "nps-schemes") return Get("/api/schemes.json");
    if (endpoint == "nps-nav") return Get("/api/schemes/SM008001/nav.json");
    if (endpoint == "chart") return Get("/v8/finance/chart/AAPL?interval=1d&range=50y");
    if (endpoint == "cii") return Get("/api/cii/v2.json");
    // Reached when a name is added to kEndpoints without a branch here. The returned status is 0,
    // so checks for 200 or 500 fail as well.
    ADD_FAILURE() << "no such endpoint " << endpoint;
    return {};
  }

  // Static because GoogleTest builds a new fixture object for each test, while the process has to
  // live through the whole suite.
  static MarketSim* sim_;
};

MarketSim* MarketSimTest::sim_ = nullptr;

// The order matters in the shape fault test, which takes the following entry as the neighbour that
// must stay unchanged; after cii it starts again with amfi.
const std::vector<std::string> kEndpoints = {"amfi",    "mfnav", "portfolio", "nps-schemes",
                                             "nps-nav", "chart", "cii"};

TEST_F(MarketSimTest, AmfiDirectoryIsCommaSeparatedWithEqualRecords) {
  Fetched f = Get("/DownloadSchemeData_Po.aspx?mf=0");
  ASSERT_EQ(f.status, 200);
  auto records = ParseCSV(f.body);
  ASSERT_GT(records.size(), 10u);
  const auto& header = records[0];
  ASSERT_GE(header.size(), 6u);
  // Six leading columns are fixed by name and position. Further columns may follow, as long as the
  // records have as many fields as the header.
  EXPECT_EQ(std::vector<std::string>(header.begin(), header.begin() + 6),
            (std::vector<std::string>{"AMC", "Code", "Scheme Name", "Scheme Type",
                                      "Scheme Category", "Scheme NAV Name"}));

  std::map<std::string, std::vector<std::string>> byCode;
  std::set<std::string> amcs, types, categories;
  bool literalQuote = false, commaInField = false;
  for (size_t i = 1; i < records.size(); ++i) {
    const auto& r = records[i];
    ASSERT_EQ(r.size(), header.size()) << "record " << i;
    // Columns are read by position: 0 is the AMC, 1 the code, 3 the type, 4 the category and 5 the
    // NAV name.
    byCode[r[1]] = r;
    amcs.insert(r[0]);
    types.insert(r[3]);
    categories.insert(r[4]);
    for (const auto& field : r) {
      // One field with a quote and one with a comma are enough. They show that the directory
      // contains the awkward texts a reader has to cope with.
      literalQuote |= field.find('"') != std::string::npos;
      commaInField |= field.find(',') != std::string::npos;
    }
  }
  for (const auto& code : kDemoFunds) {
    ASSERT_TRUE(byCode.count(code)) << code;
    EXPECT_EQ(byCode[code][3], "Open Ended") << code;
    EXPECT_FALSE(byCode[code][5].empty());
  }
  EXPECT_GE(amcs.size(), 5u);
  // Comparing the whole set means that a fourth type fails just as a missing one does.
  EXPECT_EQ(types, (std::set<std::string>{"Open Ended", "Close Ended", "Interval Fund"}));
  for (const char* excluded : {"Hybrid Scheme - Arbitrage Fund", "Other Scheme - FoF Overseas",
                               "Other Scheme - Other  ETFs", "Other Scheme - FoF Domestic"}) {
    // These are the categories the portfolio query leaves out, so the directory has to contain
    // schemes that exercise that filter.
    EXPECT_TRUE(categories.count(excluded)) << excluded;
  }
  EXPECT_TRUE(literalQuote);
  EXPECT_TRUE(commaInField);

  // The mf parameter is required; without it the request is refused.
  EXPECT_EQ(Get("/DownloadSchemeData_Po.aspx").status, 400);
}

TEST_F(MarketSimTest, MutualFundNavIsTextWithDayFirstDatesNewestFirst) {
  // Groups are day, month and year in that order. A NAV needs exactly four decimals, so 12.5 would
  // not pass.
  const std::regex date(R"((\d{2})-(\d{2})-(\d{4}))"), nav(R"(\d+\.\d{4})");
  std::map<std::string, double> growth, largestDailyMove;
  for (const auto& code : kDemoFunds) {
    SCOPED_TRACE(code);
    Fetched f = Get("/mf/" + code);
    ASSERT_EQ(f.status, 200);
    auto doc = ParseJSON(f.body);
    EXPECT_EQ(Keys(doc), std::set<std::string>{"data"});
    const auto& data = doc["data"];
    ASSERT_TRUE(data.IsArray());
    ASSERT_GT(data.Size(), 3000u);

    // Starting from the largest date lets the first entry pass the check that dates strictly
    // decrease, which also rules out duplicates.
    chrono::sys_days previous = chrono::sys_days::max();
    // Entries run backwards in time, so newer holds the value of the following trading day. Zero
    // marks that there is none yet.
    double newer = 0, move = 0;
    for (const auto& e : data.GetArray()) {
      ASSERT_EQ(Keys(e), (std::set<std::string>{"date", "nav"}));
      ASSERT_TRUE(e["date"].IsString() && e["nav"].IsString());
      std::smatch m;
      std::string text = e["date"].GetString(), value = e["nav"].GetString();
      ASSERT_TRUE(std::regex_match(text, m, date)) << text;
      ASSERT_TRUE(std::regex_match(value, nav)) << value;
      auto day = Day(std::stoi(m[3]), std::stoi(m[2]), std::stoi(m[1]));
      EXPECT_TRUE(Weekday(day)) << text;
      ASSERT_LT(day, previous) << text;
      previous = day;
      double v = std::stod(value);
      ASSERT_GT(v, 0);
      // The size of a daily move is the logarithm of the ratio of neighbouring values, which
      // treats rises and falls alike: 101 after 100 gives about 0.00995, close to one per cent.
      if (newer > 0) move = std::max(move, std::abs(std::log(newer / v)));
      newer = v;
    }
    EXPECT_EQ(data[0]["date"].GetString(), std::string("14-06-2024"));
    // After the loop, previous is the date of the oldest entry.
    EXPECT_LE(previous, Day(2010, 1, 5));  // histories reach back to 2010
    // By now newer holds the oldest value, so this is the newest NAV divided by the first one.
    growth[code] = std::stod(data[0]["nav"].GetString()) / newer;
    largestDailyMove[code] = move;
  }
  // Some ten per cent a year over fourteen and a half years; debt smoothly.
  for (const auto& code : {"120716", "122639"}) {
    // Ten per cent a year for 14.5 years multiplies a value by about 4, well inside the bounds of
    // 2 and 12.
    EXPECT_GT(growth[code], 2.0) << code;
    EXPECT_LT(growth[code], 12.0) << code;
    EXPECT_GT(largestDailyMove[code], 0.01) << code;
  }
  EXPECT_GT(growth["119533"], 1.5);
  EXPECT_LT(growth["119533"], 4.0);
  // Daily moves tell the debt fund from the other two: it must stay under about one per cent,
  // while they must exceed it at least once.
  EXPECT_LT(largestDailyMove["119533"], 0.01);
}

TEST_F(MarketSimTest, NpsDirectoryAndNavNumbersWithYearFirstDates) {
  Fetched list = Get("/api/schemes.json");
  ASSERT_EQ(list.status, 200);
  auto doc = ParseJSON(list.body);
  std::map<std::string, std::string> pfmOf;
  std::set<std::string> pfms;
  for (const auto& e : doc["data"].GetArray()) {
    ASSERT_EQ(Keys(e), (std::set<std::string>{"id", "name", "pfm_name"}));
    ASSERT_TRUE(e["id"].IsString() && e["name"].IsString() && e["pfm_name"].IsString());
    pfmOf[e["id"].GetString()] = e["pfm_name"].GetString();
    pfms.insert(e["pfm_name"].GetString());
  }
  EXPECT_GE(pfms.size(), 3u);

  const std::regex date(R"((\d{4})-(\d{2})-(\d{2}))");
  for (const auto& id : kDemoNps) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(pfmOf.count(id));
    Fetched f = Get("/api/schemes/" + id + "/nav.json");
    ASSERT_EQ(f.status, 200);
    auto nav = ParseJSON(f.body);
    const auto& data = nav["data"];
    ASSERT_GT(data.Size(), 3000u);
    // This history runs oldest first, the reverse of the mutual fund one, so the comparison starts
    // from the smallest date.
    chrono::sys_days previous = chrono::sys_days::min();
    for (const auto& e : data.GetArray()) {
      ASSERT_EQ(Keys(e), (std::set<std::string>{"date", "nav"}));
      ASSERT_TRUE(e["date"].IsString());
      ASSERT_TRUE(e["nav"].IsNumber()) << "a NAV written as text fails movra's decoding";
      std::smatch m;
      std::string text = e["date"].GetString();
      ASSERT_TRUE(std::regex_match(text, m, date)) << text;
      auto day = Day(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]));
      ASSERT_GT(day, previous) << text;
      previous = day;
      ASSERT_GT(e["nav"].GetDouble(), 0);
    }
    // Year-first dates with leading zeros sort as text in calendar order, so a string comparison
    // is enough.
    EXPECT_LT(std::string(data[0]["date"].GetString()), "2010-01-06");
    EXPECT_EQ(std::string(data[data.Size() - 1]["date"].GetString()), kToday);
  }
}

TEST_F(MarketSimTest, UnknownCodesAnswerTheWayTheServicesDo) {
  // The services disagree on unknown codes: mutual funds and portfolios answer 200 with an empty
  // list, NPS and charts answer 404. A client cannot rely on the status alone.
  Fetched mf = Get("/mf/999999");
  EXPECT_EQ(mf.status, 200);
  EXPECT_EQ(mf.body, R"({"data":[]})");

  Fetched nps = Get("/api/schemes/SM999999/nav.json");
  EXPECT_EQ(nps.status, 404);
  EXPECT_FALSE(ParseJSON(nps.body).HasMember("data"));

  Fetched chart = Get("/v8/finance/chart/NOSUCH?interval=1d&range=50y");
  EXPECT_EQ(chart.status, 404);
  auto doc = ParseJSON(chart.body);
  // The result member is present but null here, unlike the no-result fault, which leaves an empty
  // array.
  EXPECT_TRUE(doc["chart"]["result"].IsNull());
  EXPECT_TRUE(doc["chart"]["error"]["description"].IsString());

  Fetched portfolio = PostPortfolio(PortfolioQuery("999999"));
  EXPECT_EQ(portfolio.status, 200);
  EXPECT_EQ(portfolio.body, R"({"data":[]})");
}

TEST_F(MarketSimTest, PortfolioAnswersTheFixedQueryWithHoldingRows) {
  // Filled across the three funds, so a type or a null column has to occur in at least one of
  // them, not in each.
  std::set<std::string> types, nullColumns;
  for (const auto& code : kDemoFunds) {
    SCOPED_TRACE(code);
    Fetched f = PostPortfolio(PortfolioQuery(code));
    ASSERT_EQ(f.status, 200) << f.body;
    auto doc = ParseJSON(f.body);
    const auto& data = doc["data"];
    ASSERT_GT(data.Size(), 5u);
    double total = 0;
    for (const auto& row : data.GetArray()) {
      ASSERT_EQ(Keys(row), (std::set<std::string>{"name", "isin", "percentage_to_nav", "type",
                                                  "rating", "industry"}));
      ASSERT_TRUE(row["name"].IsString());
      ASSERT_TRUE(row["percentage_to_nav"].IsNumber());
      EXPECT_GT(row["percentage_to_nav"].GetDouble(), 0);
      total += row["percentage_to_nav"].GetDouble();
      for (const char* column : {"isin", "type", "rating", "industry"}) {
        ASSERT_TRUE(row[column].IsString() || row[column].IsNull()) << column;
        // The query turns empty strings into nulls, so a reader has to accept null in these four
        // columns.
        if (row[column].IsNull()) nullColumns.insert(column);
      }
      if (row["isin"].IsString()) {
        EXPECT_TRUE(ValidISIN(row["isin"].GetString())) << row["isin"].GetString();
      }
      if (row["type"].IsString()) {
        std::string type = row["type"].GetString();
        types.insert(type);
        // An equity row must name its industry, so the nulls in that column have to come from
        // other rows.
        if (type == "equity") {
          EXPECT_TRUE(row["industry"].IsString()) << row["name"].GetString();
        }
      }
    }
    // The weights are percentages of net assets and must add up to about 100, with five points of
    // room on either side.
    EXPECT_GT(total, 95);
    EXPECT_LT(total, 105);
  }
  EXPECT_EQ(types, (std::set<std::string>{"equity", "debt"}));
  EXPECT_EQ(nullColumns, (std::set<std::string>{"isin", "type", "rating", "industry"}));

  // Holdings belong to the fund, so every plan of it discloses the same.
  auto rowsOf = [](const std::string& code) {
    // The document is a temporary that lasts until the end of this statement, so a count is
    // returned rather than a reference into it.
    return ParseJSON(PostPortfolio(PortfolioQuery(code)).body)["data"].Size();
  };
  EXPECT_EQ(rowsOf("122640"), rowsOf("122639"));
  // Funds of funds, other ETFs and arbitrage funds are left out by the query.
  for (const char* code : {"148064", "119063", "119132", "135794"}) {
    // The answer equals the one for an unknown code, so an excluded fund cannot be told from one
    // that does not exist.
    EXPECT_EQ(PostPortfolio(PortfolioQuery(code)).body, R"({"data":[]})") << code;
  }
  // Without the JSON format the rows come as tab-separated text.
  Fetched tsv = PostPortfolio(PortfolioQuery("120716"), "movra", "", "");
  ASSERT_EQ(tsv.status, 200);
  EXPECT_FALSE(ParsesAsJSON(tsv.body));
  // The six selected columns are parted by five tabs in the first line.
  EXPECT_EQ(std::count(tsv.body.begin(), tsv.body.begin() + tsv.body.find('\n'), '\t'), 5);
}

TEST_F(MarketSimTest, PortfolioRefusesOtherCredentialsAndOtherQueries) {
  const std::string query = PortfolioQuery("120716");
  // The user name is free as long as the password is empty; below, a missing credential and a
  // non-empty password both give 401.
  EXPECT_EQ(PostPortfolio(query, "someone-else", "").status, 200);
  for (auto [user, password] :
       std::vector<std::pair<std::string, std::string>>{{"", ""}, {"movra", "secret"}}) {
    Fetched f = PostPortfolio(query, user, password);
    EXPECT_EQ(f.status, 401) << user << ":" << password;
    EXPECT_FALSE(ParsesAsJSON(f.body));
  }
  std::string reindented = query;
  // Shortens the seven spaces before p.isin to six. SQL would not care, but the simulator compares
  // text.
  reindented.replace(reindented.find("       p.isin"), 7, "      ");
  // Besides the changed spacing, these are a code with an added condition, a missing code and an
  // empty body. Each must give 400 and a body that is not JSON.
  for (const std::string& body :
       {reindented, PortfolioQuery("120716 OR 1=1"), PortfolioQuery(""), std::string("")}) {
    Fetched f = PostPortfolio(body);
    EXPECT_EQ(f.status, 400) << body;
    EXPECT_FALSE(ParsesAsJSON(f.body));
  }
}

TEST_F(MarketSimTest, ChartCarriesCurrencyTimestampsAndCloses) {
  struct Case {
    std::string ticker, currency;
    // Seconds since midnight UTC at which a daily bar is stamped: 52200 is 14:30, 13500 is 03:45
    // and 0 is midnight.
    int64_t secondOfDay;
  } cases[] = {{"AAPL", "USD", 52200}, {"RELIANCE.NS", "INR", 13500}, {"USDINR=X", "INR", 0}};
  std::map<std::string, int64_t> firstBar;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticker);
    Fetched f = Get("/v8/finance/chart/" + c.ticker + "?interval=1d&range=50y");
    ASSERT_EQ(f.status, 200);
    auto doc = ParseJSON(f.body);
    const auto& results = doc["chart"]["result"];
    ASSERT_TRUE(results.IsArray());
    ASSERT_EQ(results.Size(), 1u);
    const auto& r = results[0];
    EXPECT_EQ(std::string(r["meta"]["currency"].GetString()), c.currency);
    const auto& stamps = r["timestamp"];
    const auto& closes = r["indicators"]["quote"][0]["close"];
    ASSERT_GT(stamps.Size(), 5000u);
    // Timestamps and closes are parallel arrays joined by index, so unequal lengths would pair
    // prices with the wrong days.
    ASSERT_EQ(stamps.Size(), closes.Size());
    int64_t previous = 0;
    for (rapidjson::SizeType i = 0; i < stamps.Size(); ++i) {
      ASSERT_TRUE(stamps[i].IsInt64());
      ASSERT_TRUE(closes[i].IsNumber());
      ASSERT_GT(stamps[i].GetInt64(), previous);
      // A day has 86400 seconds, so the remainder is the time of day. It must be the same for the
      // whole series, summer and winter alike.
      ASSERT_EQ(stamps[i].GetInt64() % 86400, c.secondOfDay);
      EXPECT_GT(closes[i].GetDouble(), 0);
      previous = stamps[i].GetInt64();
    }
    // Rounding the last stamp down to whole days removes the time of day before the comparison
    // with the simulator's date.
    auto lastDay = chrono::sys_days(
        chrono::floor<chrono::days>(chrono::sys_seconds(chrono::seconds(previous))));
    EXPECT_EQ(lastDay, Day(2024, 6, 14));
    firstBar[c.ticker] = stamps[0].GetInt64();
  }
  // The exchange-rate series starts later than the US stock, as Yahoo's does.
  EXPECT_LT(firstBar["AAPL"], firstBar["USDINR=X"]);

  auto week = ParseJSON(Get("/v8/finance/chart/AAPL?interval=1d&range=5d").body);
  // Five days means five bars, not five calendar days back.
  EXPECT_EQ(week["chart"]["result"][0]["timestamp"].Size(), 5u);
  // A missing interval, an interval other than one day and an unreadable range are each refused,
  // with the reason in the chart's own error object.
  for (const char* query : {"?range=50y", "?interval=1wk&range=50y", "?interval=1d&range=x"}) {
    Fetched f = Get(std::string("/v8/finance/chart/AAPL") + query);
    EXPECT_EQ(f.status, 400) << query;
    EXPECT_TRUE(ParseJSON(f.body)["chart"]["error"].IsObject()) << query;
  }
}

TEST_F(MarketSimTest, CostInflationIndexHasThePublishedValues) {
  Fetched f = Get("/api/cii/v2.json");
  ASSERT_EQ(f.status, 200);
  auto doc = ParseJSON(f.body);
  std::map<std::string, uint64_t> index;
  // Counts along with the rows, so the table must begin with 2001-02 and have neither gaps nor
  // repeats.
  int year = 2001;
  uint64_t previous = 0;
  for (const auto& e : doc["data"].GetArray()) {
    ASSERT_EQ(Keys(e), (std::set<std::string>{"financial_year", "cost_inflation_index"}));
    ASSERT_TRUE(e["financial_year"].IsString());
    ASSERT_TRUE(e["cost_inflation_index"].IsUint64());
    char label[16];
    // The second year is cut to two digits with a leading zero: 2001 gives 2001-02 and 2009 gives
    // 2009-10.
    std::snprintf(label, sizeof label, "%d-%02d", year, (year + 1) % 100);
    EXPECT_EQ(std::string(e["financial_year"].GetString()), label);
    EXPECT_GT(e["cost_inflation_index"].GetUint64(), previous);
    previous = e["cost_inflation_index"].GetUint64();
    index[label] = previous;
    ++year;
  }
  // A year missing from the answer would be created by the map as 0 and fail the comparison.
  EXPECT_EQ(index["2001-02"], 100u);
  EXPECT_EQ(index["2017-18"], 272u);
  EXPECT_EQ(index["2023-24"], 348u);
  EXPECT_EQ(index["2024-25"], 363u);
}

TEST_F(MarketSimTest, AnswersAreTheSameBytesOnEveryFetchAndInEveryProcess) {
  // Two more processes run beside the shared one: this one with a later date, the next with the
  // same date.
  MarketSim later({"--today", "2024-12-31"});
  MarketSim same({"--today", kToday});
  httplib::Client sameClient(same.Host(), same.Port());
  for (const auto& endpoint : kEndpoints) {
    SCOPED_TRACE(endpoint);
    Fetched first = Fetch(endpoint), second = Fetch(endpoint);
    ASSERT_EQ(first.status, 200);
    // Compares two answers of one process; the requests after the loop compare two processes with
    // the same date.
    EXPECT_EQ(first.body, second.body);
  }
  EXPECT_EQ(sameClient.Get("/mf/122639")->body, Get("/mf/122639").body);
  EXPECT_EQ(sameClient.Get("/v8/finance/chart/USDINR=X?interval=1d&range=50y")->body,
            Get("/v8/finance/chart/USDINR=X?interval=1d&range=50y").body);

  // A later day only adds to a history: the days both know keep their values.
  httplib::Client laterClient(later.Host(), later.Port());
  auto older = ParseJSON(Get("/mf/120716").body);
  auto newer = ParseJSON(laterClient.Get("/mf/120716")->body);
  // References into the two documents above, which therefore have to stay alive until the end of
  // the test.
  const auto &a = older["data"], &b = newer["data"];
  ASSERT_GT(b.Size(), a.Size());
  // Entries are newest first, so the extra days of the later simulator stand at the front. With 3
  // more entries there, entry 0 here matches entry 3 there.
  rapidjson::SizeType offset = b.Size() - a.Size();
  for (rapidjson::SizeType i = 0; i < a.Size(); ++i) {
    ASSERT_EQ(std::string(a[i]["date"].GetString()), b[i + offset]["date"].GetString());
    ASSERT_EQ(std::string(a[i]["nav"].GetString()), b[i + offset]["nav"].GetString());
  }
  EXPECT_EQ(std::string(b[0]["date"].GetString()), "31-12-2024");
}

// The data member of a JSON answer, or of the chart its timestamps.
const rapidjson::Value* DataOf(const std::string& endpoint, const rapidjson::Document& doc) {
  // Returns a pointer into doc, valid while doc lives, or null when the member is missing.
  // HasMember comes first because RapidJSON asserts when operator[] is given an absent name.
  if (endpoint == "chart") {
    const auto& r = doc["chart"]["result"][0];
    return r.HasMember("timestamp") ? &r["timestamp"] : nullptr;
  }
  return doc.HasMember("data") ? &doc["data"] : nullptr;
}

bool HasWrongType(const std::string& endpoint, const std::string& body) {
  // The directory has no typed values, so its counterpart of a wrong type is a record with fewer
  // fields than the header.
  if (endpoint == "amfi") {
    auto records = ParseCSV(body);
    for (const auto& r : records) {
      if (r.size() < records[0].size()) return true;
    }
    return false;
  }
  auto doc = ParseJSON(body);
  // What counts as wrong depends on the service: this NAV is normally text and turns into a
  // number, while the NPS one below is normally a number and turns into text.
  if (endpoint == "mfnav") return doc["data"][0]["nav"].IsNumber();
  if (endpoint == "portfolio") return doc["data"][0]["percentage_to_nav"].IsString();
  if (endpoint == "nps-schemes") return doc["data"].IsString();
  if (endpoint == "nps-nav") return doc["data"][0]["nav"].IsString();
  if (endpoint == "chart") return doc["chart"]["result"][0]["timestamp"].IsString();
  if (endpoint == "cii") return doc["data"][0]["cost_inflation_index"].IsString();
  return false;
}

TEST_F(MarketSimTest, ShapeFaultsBendOnlyTheSelectedEndpoint) {
  std::map<std::string, Fetched> normal;
  // Taken before a fault is switched on, as the reference for neighbours, cut bodies and types.
  for (const auto& e : kEndpoints) normal[e] = Fetch(e);

  for (size_t i = 0; i < kEndpoints.size(); ++i) {
    const std::string& endpoint = kEndpoints[i];
    const std::string& neighbour = kEndpoints[(i + 1) % kEndpoints.size()];
    SCOPED_TRACE(endpoint);

    // Each fault starts from a clean state, since switches add up until they are reset.
    sim_->Reset();
    ASSERT_TRUE(sim_->SetFault("html-500", endpoint));
    Fetched f = Fetch(endpoint);
    EXPECT_EQ(f.status, 500);
    // Compares the start of the header alone, so a charset after the type is accepted.
    EXPECT_EQ(f.contentType.rfind("text/html", 0), 0u);
    EXPECT_NE(f.body.find("<html>"), std::string::npos);
    EXPECT_EQ(Fetch(neighbour).body, normal[neighbour].body);

    sim_->Reset();
    ASSERT_TRUE(sim_->SetFault("truncated", endpoint));
    f = Fetch(endpoint);
    EXPECT_EQ(f.status, 200);
    // Integer division rounds down, so a body of 101 bytes is cut to 50. The status stays 200,
    // which leaves the body as the sign of the fault.
    EXPECT_EQ(f.body, normal[endpoint].body.substr(0, normal[endpoint].body.size() / 2));
    // Half a directory can still be read as comma-separated text, so this check makes sense for
    // the JSON endpoints alone.
    if (endpoint != "amfi") {
      EXPECT_FALSE(ParsesAsJSON(f.body));
    }

    sim_->Reset();
    ASSERT_TRUE(sim_->SetFault("wrong-type", endpoint));
    // Shows first that the detector stays silent on a normal answer; without that, a true result
    // below would prove nothing.
    EXPECT_FALSE(HasWrongType(endpoint, normal[endpoint].body));
    EXPECT_TRUE(HasWrongType(endpoint, Fetch(endpoint).body));

    sim_->Reset();
    ASSERT_TRUE(sim_->SetFault("empty-data", endpoint));
    f = Fetch(endpoint);
    if (endpoint == "amfi") {
      // The header line remains and the schemes are gone.
      EXPECT_EQ(ParseCSV(f.body).size(), 1u);
    } else {
      auto doc = ParseJSON(f.body);
      const auto* data = DataOf(endpoint, doc);
      // Here the member has to exist and be empty, whereas no-data further down removes it
      // altogether.
      ASSERT_TRUE(data && data->IsArray());
      EXPECT_EQ(data->Size(), 0u);
    }

    sim_->Reset();
    ASSERT_TRUE(sim_->SetFault("no-data", endpoint));
    f = Fetch(endpoint);
    if (endpoint == "amfi") {
      // A directory has no member to leave out, so the whole body is empty instead.
      EXPECT_EQ(f.body, "");
    } else {
      auto doc = ParseJSON(f.body);
      EXPECT_EQ(DataOf(endpoint, doc), nullptr);
    }
  }
}

TEST_F(MarketSimTest, ChartFaultsBreakTheSeriesOfOneTicker) {
  auto result = [](const std::string& ticker) {
    auto doc = ParseJSON(Get("/v8/finance/chart/" + ticker + "?interval=1d&range=1mo").body);
    // The copy gets an allocator of its own and so does not depend on the document parsed above.
    rapidjson::Document copy;
    copy.CopyFrom(doc, copy.GetAllocator());
    return copy;
  };
  auto normal = result("USDINR=X");
  const auto& nr = normal["chart"]["result"][0];
  // Number of bars in the unbroken answer, against which the faults below are measured. nr points
  // into normal, which is not reassigned.
  rapidjson::SizeType bars = nr["timestamp"].Size();
  ASSERT_GT(bars, 15u);

  ASSERT_TRUE(sim_->SetFault("no-result", "chart", "USDINR=X"));
  auto doc = result("USDINR=X");
  EXPECT_TRUE(doc["chart"]["result"].IsArray());
  EXPECT_EQ(doc["chart"]["result"].Size(), 0u);
  EXPECT_TRUE(doc["chart"]["error"].IsObject());
  // The fault names one ticker, so another one on the same endpoint still gets its series.
  EXPECT_EQ(result("AAPL")["chart"]["result"].Size(), 1u);

  sim_->Reset();
  ASSERT_TRUE(sim_->SetFault("empty-quote", "chart", "USDINR=X"));
  doc = result("USDINR=X");
  EXPECT_EQ(doc["chart"]["result"][0]["timestamp"].Size(), bars);
  EXPECT_EQ(doc["chart"]["result"][0]["indicators"]["quote"].Size(), 0u);

  sim_->Reset();
  ASSERT_TRUE(sim_->SetFault("short-close", "chart", "USDINR=X"));
  doc = result("USDINR=X");
  EXPECT_EQ(doc["chart"]["result"][0]["timestamp"].Size(), bars);
  // One close is missing while the timestamps are complete, so walking both arrays by the
  // timestamp count would run past the end.
  EXPECT_EQ(doc["chart"]["result"][0]["indicators"]["quote"][0]["close"].Size(), bars - 1);

  sim_->Reset();
  ASSERT_TRUE(sim_->SetFault("null-close", "chart", "USDINR=X"));
  doc = result("USDINR=X");
  // A reference into doc, which becomes invalid once doc is assigned again for the next fault.
  const auto& closes = doc["chart"]["result"][0]["indicators"]["quote"][0]["close"];
  ASSERT_EQ(closes.Size(), bars);
  // Just the newest close is null; the one before it stays a number and the lengths still agree.
  EXPECT_TRUE(closes[bars - 1].IsNull());
  EXPECT_TRUE(closes[bars - 2].IsNumber());

  sim_->Reset();
  ASSERT_TRUE(sim_->SetFault("duplicate-timestamp", "chart", "USDINR=X"));
  doc = result("USDINR=X");
  const auto& stamps = doc["chart"]["result"][0]["timestamp"];
  const auto& dupCloses = doc["chart"]["result"][0]["indicators"]["quote"][0]["close"];
  ASSERT_EQ(stamps.Size(), bars + 1);
  // The additional bar repeats the last timestamp with a different close, so a reader has to
  // settle which of the two prices counts for that day.
  EXPECT_EQ(stamps[bars].GetInt64(), stamps[bars - 1].GetInt64());
  EXPECT_NE(dupCloses[bars].GetDouble(), dupCloses[bars - 1].GetDouble());
}

TEST_F(MarketSimTest, ConnectionFaultsCloseTheSocket) {
  const std::string path = "/api/cii/v2.json";
  // Cuts a raw answer at the blank line that ends the headers, skipping its four characters. If
  // that line is missing, a marker stands in for the body, so it cannot pass for an empty one.
  auto split = [](const std::string& raw) {
    auto end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::make_pair(raw, std::string("<no header end>"))
                                    : std::make_pair(raw.substr(0, end), raw.substr(end + 4));
  };
  auto [normalHead, normalBody] = split(RawGet(sim_->Port(), path));
  // The announced length must match the real body here, because the dropped answers below are
  // checked against it.
  ASSERT_NE(normalHead.find("Content-Length: " + std::to_string(normalBody.size())),
            std::string::npos);

  ASSERT_TRUE(sim_->SetFault("no-answer", "cii"));
  // The connection is accepted and closed without a single byte, not even a status line.
  EXPECT_EQ(RawGet(sim_->Port(), path), "");
  EXPECT_FALSE(Client().Get(path));

  sim_->Reset();
  ASSERT_TRUE(sim_->SetFault("drop-headers", "cii"));
  auto [head, body] = split(RawGet(sim_->Port(), path));
  // The headers still announce the full length, which lets a client notice that the body is
  // missing.
  EXPECT_NE(head.find("Content-Length: " + std::to_string(normalBody.size())), std::string::npos);
  EXPECT_EQ(body, "");
  EXPECT_FALSE(Client().Get(path));

  sim_->Reset();
  ASSERT_TRUE(sim_->SetFault("drop-body", "cii"));
  auto [head2, body2] = split(RawGet(sim_->Port(), path));
  EXPECT_NE(head2.find("Content-Length: " + std::to_string(normalBody.size())), std::string::npos);
  // Exactly half of the body arrives after headers that promise all of it.
  EXPECT_EQ(body2, normalBody.substr(0, normalBody.size() / 2));
  EXPECT_FALSE(Client().Get(path));

  // The other endpoints keep answering on the same server.
  EXPECT_EQ(Get("/mf/120716").status, 200);
}

TEST_F(MarketSimTest, FaultSelectionCountsAndResets) {
  Fetched normal = Get("/mf/122639");
  // The third argument narrows the fault to one code and the fourth limits it to two answers, so
  // the third request for 120716 succeeds again.
  ASSERT_TRUE(sim_->SetFault("html-500", "mfnav", "120716", 2));
  // A request for another code is neither affected nor counted, since two failures still follow.
  EXPECT_EQ(Get("/mf/122639").body, normal.body);
  EXPECT_EQ(Get("/mf/120716").status, 500);
  EXPECT_EQ(Get("/mf/120716").status, 500);
  EXPECT_EQ(Get("/mf/120716").status, 200);

  // The latest switch wins, and a reset clears them all.
  ASSERT_TRUE(sim_->SetFault("empty-data"));
  // The switch before this one names no endpoint and so covers them all. For nps-nav the later one
  // takes over, while cii still shows the earlier.
  ASSERT_TRUE(sim_->SetFault("no-data", "nps-nav"));
  EXPECT_EQ(Get("/api/schemes/SM008001/nav.json").body, "{}");
  EXPECT_EQ(Get("/api/cii/v2.json").body, R"({"data":[]})");
  sim_->Reset();
  EXPECT_EQ(Get("/mf/122639").body, normal.body);

  // SetFault returns false for an unknown fault, for a chart fault aimed at another endpoint and
  // for an unknown endpoint.
  EXPECT_FALSE(sim_->SetFault("no-such-fault"));
  EXPECT_FALSE(sim_->SetFault("short-close", "cii"));
  EXPECT_FALSE(sim_->SetFault("html-500", "no-such-endpoint"));
}

TEST_F(MarketSimTest, RequestLogKeepsWhatWasSentButNoCredential) {
  ASSERT_EQ(PostPortfolio(PortfolioQuery("119533"), "movra-user").status, 200);
  auto doc = ParseJSON(Get("/_sim/requests").body);
  const auto& requests = doc["requests"];
  // Reading the log is not itself logged, so the one entry is the portfolio request.
  ASSERT_EQ(requests.Size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(std::string(r["method"].GetString()), "POST");
  EXPECT_EQ(std::string(r["path"].GetString()), "/");
  EXPECT_EQ(std::string(r["query"]["default_format"].GetString()), "JSON");
  EXPECT_EQ(std::string(r["headers"]["Content-Type"].GetString()), "text/plain");
  EXPECT_EQ(std::string(r["body"].GetString()), PortfolioQuery("119533"));
  // Searches the raw text of the whole log, so a credential would be found in whatever member it
  // was kept. "Basic" is the scheme word that starts such a header's value.
  std::string all = Get("/_sim/requests").body;
  EXPECT_EQ(all.find("Authorization"), std::string::npos);
  EXPECT_EQ(all.find("Basic"), std::string::npos);
}

TEST(MarketSimProcess, FaultFlagAtStartAndCleanStopOnSignal) {
  // A flag joins the fault and its target with @. The target is an endpoint name or, as in the
  // second flag, the beginning of a path, which matches the nav.json below it but not the
  // neighbouring scheme.
  MarketSim sim({"--fault", "html-500@cii", "--fault", "no-data@/api/schemes/SM008002"});
  httplib::Client c(sim.Host(), sim.Port());
  EXPECT_EQ(c.Get("/api/cii/v2.json")->status, 500);
  EXPECT_EQ(c.Get("/api/schemes/SM008002/nav.json")->body, "{}");
  EXPECT_TRUE(ParseJSON(c.Get("/api/schemes/SM008001/nav.json")->body).HasMember("data"));
  EXPECT_EQ(sim.Stop(), 0);

  // A simulator that rejects its arguments shows up as an exception from the constructor, so no
  // unusable object is left behind.
  EXPECT_THROW(MarketSim({"--fault", "no-such-fault"}), std::runtime_error);
}

}  // namespace
}  // namespace movra
