/*
 * Builds the answers of the simulated services from catalog data and generated series. The
 * endpoint functions look up their record, then hand a callback to JSON() or DataList(), or
 * assemble CSV or tab-separated text as a plain string; refusals go through ChartError,
 * ClickHouseError or a small JSON object. The Fault argument bends the content while it is being
 * built, and a shape that a function does not test for leaves its answer unchanged. Nothing is
 * kept between calls. PortfolioQuery and Portfolio belong together: the first produces the exact
 * text that the second demands.
 */
#include "responses.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "catalog.h"

namespace movra::marketsim {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr const char* kJSON = "application/json";

// The length is passed explicitly because a string_view need not end in a zero byte.
void Str(Writer& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void Key(Writer& w, std::string_view s) {
  w.Key(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// An absent value becomes a JSON null, while a present but empty string stays "", so readers can
// tell the two apart.
void OptStr(Writer& w, const std::optional<std::string>& s) {
  if (s) {
    Str(w, *s);
  } else {
    w.Null();
  }
}

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A number written with a fixed count of decimals, the way the services print
// prices (12.3450 rather than 12.345).
void FixedNumber(Writer& w, double v, int decimals) {
  // RawValue copies the text unquoted and unchecked, which keeps the trailing zeros that Double()
  // would drop. The value must be finite, since "nan" or "inf" would not be JSON.
  std::string s = Fixed(v, decimals);
  w.RawValue(s.data(), s.size(), rapidjson::kNumberType);
}

// Runs `write` before returning, so callbacks may capture locals by reference. The callback must
// write exactly one complete JSON value.
template <class F>
Answer JSON(int status, F&& write) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  write(w);
  return {status, kJSON, std::string(buffer.GetString(), buffer.GetSize())};
}

// {"data": [...]} with the elements written by `element`, bent by the shape faults
// that every list endpoint shares.
template <class F>
Answer DataList(Fault shape, F&& elements) {
  return JSON(200, [&](Writer& w) {
    w.StartObject();
    // kNoData leaves a bare {}, while kEmptyData keeps the member with an empty array. In both
    // cases `elements` is never called; kWrongType is left to the callbacks, which know their own
    // fields.
    if (shape != Fault::kNoData) {
      Key(w, "data");
      w.StartArray();
      if (shape != Fault::kEmptyData) elements(w);
      w.EndArray();
    }
    w.EndObject();
  });
}

// ---- CSV ----

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    // Inside a quoted field a quote is doubled: a,"b is written as "a,""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Every record ends in CRLF, the last one of the file included.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += CsvField(fields[i]);
  }
  return line + "\r\n";
}

// ---- Basic credentials ----

std::optional<std::string> Base64Decode(std::string_view in) {
  // Gives the six-bit value of a Base64 character, or -1 for one outside the alphabet. Trailing
  // padding is removed before decoding, so it is optional, but an '=' further inside fails here.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  std::string out;
  int bits = 0, acc = 0;
  for (char c : in) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Each character adds six bits, and a byte is taken off the top whenever eight are waiting.
    // For "dTo=", 'd' (29) and 'T' (19) give 1875 with 12 bits; shifted right by 4 that is 117,
    // 'u'. 'o' (40) then brings the 4 bits left to 10, which yields ':'. The mask drops bits that
    // were already output.
    acc = (acc << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // Fewer than eight leftover bits are dropped without an error.
  return out;
}

// A user name with an empty password: the only credential the portfolio
// service hands out. The user name itself is not checked and never kept.
bool AcceptedCredential(std::string_view header) {
  constexpr std::string_view kBasic = "Basic ";
  // substr clamps its length, so an empty or short header simply compares unequal. The comparison
  // is case-sensitive.
  if (header.substr(0, kBasic.size()) != kBasic) return false;
  auto decoded = Base64Decode(header.substr(kBasic.size()));
  if (!decoded) return false;
  auto colon = decoded->find(':');
  // The first colon must also be the last character and must not be the first: "u:" passes, while
  // ":", "u", "u:p" and "u::" do not.
  return colon != std::string::npos && colon > 0 && colon + 1 == decoded->size();
}

// An absent value is written as \N. A real backslash is doubled, so a field holding the text \N
// comes out as \\N and cannot be mistaken for a null.
std::string TsvField(const std::optional<std::string>& s) {
  if (!s) return "\\N";
  std::string out;
  for (char c : *s) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Uses the same writer as the JSON branch of Portfolio, so a percentage reads the same in both
// formats.
std::string ShortestNumber(double v) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.Double(v);
  return buffer.GetString();
}

// ---- chart ----

// The first day of a Yahoo range ending today, or nullopt when the range is
// not one the service knows.
std::optional<Day> RangeStart(std::string_view range, Day today) {
  using namespace std::chrono;
  // No day is earlier than this, so the filter in Chart keeps the whole series.
  if (range == "max") return Day::min();
  if (range == "ytd") return sys_days(year_month_day(today).year() / January / 1);
  size_t digits = 0;
  while (digits < range.size() && std::isdigit(static_cast<unsigned char>(range[digits]))) {
    ++digits;
  }
  // At least one digit is needed, because stoi throws on an empty string. The limit of four keeps
  // n at 9999 or less, so neither stoi nor the multiplications below can overflow.
  if (digits == 0 || digits > 4) return std::nullopt;
  int n = std::stoi(std::string(range.substr(0, digits)));
  std::string_view unit = range.substr(digits);
  auto back = [&](months m) {
    year_month_day ymd = year_month_day(today) - m;
    // Month arithmetic keeps the day number, which may not exist in the target month. One month
    // back from 31 March 2024 gives 31 February, which becomes 29 February.
    if (!ymd.ok()) ymd = ymd.year() / ymd.month() / last;
    return sys_days(ymd);
  };
  // These are calendar days, not trading days: "5d" on 10 June starts on 5 June, and Chart keeps
  // that first day too.
  if (unit == "d") return today - days(n);
  if (unit == "wk") return today - days(7 * n);
  if (unit == "mo") return back(months(n));
  if (unit == "y") return back(months(12 * n));
  return std::nullopt;
}

// `emptyList` chooses between "result": [] and "result": null; the error object is present either
// way.
Answer ChartError(int status, std::string_view code, std::string_view description, bool emptyList) {
  return JSON(status, [&](Writer& w) {
    w.StartObject();
    Key(w, "chart");
    w.StartObject();
    Key(w, "result");
    if (emptyList) {
      w.StartArray();
      w.EndArray();
    } else {
      w.Null();
    }
    Key(w, "error");
    w.StartObject();
    Key(w, "code");
    Str(w, code);
    Key(w, "description");
    Str(w, description);
    w.EndObject();
    w.EndObject();
    w.EndObject();
  });
}

// This SQL is never executed. Portfolio compares requests with it byte for byte, so changing even
// a space, such as the double one in "Other  ETFs", makes it refuse clients that send the old
// text. The category filter is carried out by ExcludedFromPortfolio, which must agree with the
// list here. The parentheses mark two literals that form a single line.
const char* kPortfolioQueryLines[] = {
    "SELECT coalesce(nullIf(i.issuer, ''), nullIf(i.name, ''), p.name) as name,",
    "       p.isin as isin,",
    "       p.percentage_to_nav as percentage_to_nav,",
    "       nullIf(i.type, '') as type,",
    "       nullIf(i.rating, '') as rating,",
    "       nullIf(i.industry, '') as industry",
    "FROM latest_portfolio p",
    "JOIN scheme s ON p.fund_id = s.fund_id",
    "LEFT JOIN security i ON p.isin = i.isin",
    "WHERE s.code = %s",
    ("      AND s.category not in ('Hybrid Scheme - Arbitrage Fund', 'Other Scheme - FoF "
     "Overseas', 'Other Scheme - Other  ETFs', 'Other Scheme - FoF Domestic')"),
    "      AND p.percentage_to_nav > 0",
};

Answer ClickHouseError(int status, std::string_view text) {
  return {status, "text/plain; charset=UTF-8", std::string(text) + "\n"};
}

}  // namespace

Answer HtmlError(int status, std::string_view title) {
  std::string t(title);
  return {status, "text/html; charset=utf-8",
          "<!DOCTYPE html>\n<html>\n<head><title>" + std::to_string(status) + " " + t +
              "</title></head>\n<body>\n<h1>" + t +
              "</h1>\n<p>The server could not complete your request. Please try again "
              "later.</p>\n</body>\n</html>\n"};
}

Answer AmfiDirectory(Fault shape) {
  Answer a{200, "text/csv; charset=utf-8", ""};
  // This return must come before the header is added and the kEmptyData one after it; that is the
  // only difference between the two answers.
  if (shape == Fault::kNoData) return a;
  a.body = CsvLine({"AMC", "Code", "Scheme Name", "Scheme Type", "Scheme Category",
                    "Scheme NAV Name", "Scheme Minimum Amount", "Launch Date", "Closure Date",
                    "ISIN Div Payout/ ISIN GrowthISIN Div Reinvestment"});
  if (shape == Fault::kEmptyData) return a;
  const auto& funds = MutualFunds();
  for (size_t i = 0; i < funds.size(); ++i) {
    const MutualFund& f = funds[i];
    // The order must match the ten header columns above. A fund without a closure date gets an
    // empty field, so the count stays at ten.
    std::vector<std::string> fields = {f.amc,
                                       f.code,
                                       f.name,
                                       f.type,
                                       f.category,
                                       f.navName,
                                       f.minimumAmount,
                                       FormatAMFIDay(f.launch),
                                       f.closure ? FormatAMFIDay(*f.closure) : "",
                                       f.isins};
    // A record cut short in the middle of the file, which a reader that
    // insists on equal field counts must refuse.
    if (shape == Fault::kWrongType && i == funds.size() / 2) fields.resize(5);
    a.body += CsvLine(fields);
  }
  return a;
}

// An unknown code is not an error here: the series stays empty and the answer is a 200 with an
// empty list, unlike the 404 of NpsNav.
Answer MutualFundNav(std::string_view code, Day today, Fault shape) {
  const MutualFund* fund = FindMutualFund(code);
  std::vector<Point> series;
  if (fund) series = Generate(fund->walk, today);
  return DataList(shape, [&](Writer& w) {
    // Listed in the reverse of the order Generate returns, whereas NpsNav keeps that order.
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
      w.StartObject();
      Key(w, "date");
      Str(w, FormatDMYDay(it->day));
      Key(w, "nav");
      // This service normally sends the NAV as a string such as "12.3450", so the wrong type is a
      // bare number. NpsNav has it the other way round.
      if (shape == Fault::kWrongType) {
        FixedNumber(w, it->value, 4);
      } else {
        Str(w, Fixed(it->value, 4));
      }
      w.EndObject();
    }
  });
}

Answer NpsDirectory(Fault shape) {
  // Here the fault replaces the whole list with a string, rather than changing one field in each
  // element as the other list endpoints do.
  if (shape == Fault::kWrongType) {
    return JSON(200, [](Writer& w) {
      w.StartObject();
      Key(w, "data");
      Str(w, "unavailable");
      w.EndObject();
    });
  }
  return DataList(shape, [](Writer& w) {
    for (const NpsScheme& s : NpsSchemes()) {
      w.StartObject();
      Key(w, "id");
      Str(w, s.id);
      Key(w, "name");
      Str(w, s.name);
      Key(w, "pfm_name");
      Str(w, s.pfm);
      w.EndObject();
    }
  });
}

Answer NpsNav(std::string_view id, Day today, Fault shape) {
  const NpsScheme* scheme = FindNpsScheme(id);
  // Checked before any shape is looked at, so an unknown scheme gets this 404 whatever the fault.
  if (!scheme) {
    return JSON(404, [](Writer& w) {
      w.StartObject();
      Key(w, "error");
      Str(w, "scheme not found");
      w.EndObject();
    });
  }
  std::vector<Point> series = Generate(scheme->walk, today);
  return DataList(shape, [&](Writer& w) {
    for (const Point& p : series) {
      w.StartObject();
      Key(w, "date");
      Str(w, FormatISODay(p.day));
      Key(w, "nav");
      if (shape == Fault::kWrongType) {
        Str(w, Fixed(p.value, 4));
      } else {
        FixedNumber(w, p.value, 4);
      }
      w.EndObject();
    }
  });
}

Answer CostInflation(Fault shape) {
  return DataList(shape, [&](Writer& w) {
    for (const CostInflationIndex& c : CostInflationIndices()) {
      w.StartObject();
      Key(w, "financial_year");
      Str(w, c.financialYear);
      Key(w, "cost_inflation_index");
      if (shape == Fault::kWrongType) {
        Str(w, std::to_string(c.index));
      } else {
        w.Int(c.index);
      }
      w.EndObject();
    }
  });
}

Answer Chart(std::string_view symbol, std::string_view interval, std::string_view range, Day today,
             Fault shape) {
  // Interval, range and symbol are checked in this order, and the first failure decides the
  // answer. Faults come later, so an unknown symbol gets a null result even under kNoResult.
  if (interval != "1d") {
    return ChartError(
        400, "Bad Request",
        "Invalid input - interval=" + std::string(interval) + " is not supported here (only 1d)",
        false);
  }
  auto from = RangeStart(range, today);
  if (!from) {
    return ChartError(400, "Bad Request",
                      "Invalid input - range=" + std::string(range) + " is not supported", false);
  }
  const Ticker* ticker = FindTicker(symbol);
  if (!ticker) {
    return ChartError(404, "Not Found", "No data found, symbol may be delisted", false);
  }
  if (shape == Fault::kNoResult) {
    return ChartError(404, "Not Found", "No data found, symbol may be delisted", true);
  }

  // Parallel lists: stamps[i] belongs to closes[i]. They have equal length until the switch below
  // bends them.
  std::vector<int64_t> stamps;
  std::vector<std::optional<double>> closes;
  for (const Point& p : Generate(ticker->walk, today)) {
    if (p.day < *from) continue;
    // With a barSecond of 52200, the bar of 2 January 1970 is stamped 86400 + 52200 = 138600,
    // which is 14:30 UTC.
    stamps.push_back(UnixSeconds(p.day) + ticker->barSecond);
    closes.push_back(p.value);
  }
  // These shapes change the data itself. kWrongType, kNoData and kEmptyQuote change the structure
  // and are applied while writing below.
  switch (shape) {
    case Fault::kEmptyData:
      stamps.clear();
      closes.clear();
      break;
    case Fault::kShortClose:
      if (!closes.empty()) closes.pop_back();
      break;
    case Fault::kNullClose:
      if (!closes.empty()) closes.back().reset();
      break;
    case Fault::kDuplicateTimestamp:
      // The two lists are still equally long here, so this one check covers closes.back() as well.
      // A last close of 100 is repeated as 101 under the same timestamp, which shows which of the
      // two a reader keeps.
      if (!stamps.empty()) {
        stamps.push_back(stamps.back());
        closes.push_back(closes.back().value_or(0) * 1.01);
      }
      break;
    default:
      break;
  }

  return JSON(200, [&](Writer& w) {
    w.StartObject();
    Key(w, "chart");
    w.StartObject();
    Key(w, "result");
    w.StartArray();
    w.StartObject();
    Key(w, "meta");
    w.StartObject();
    Key(w, "currency");
    Str(w, ticker->currency);
    Key(w, "exchangeTimezoneName");
    Str(w, ticker->timezone);
    Key(w, "gmtoffset");
    // Informational only: the timestamps are already in UTC and are not shifted by it.
    w.Int64(ticker->gmtoffset);
    w.EndObject();
    if (shape == Fault::kWrongType) {
      // The timestamps become one comma-separated string instead of an array; the closes stay as
      // they are.
      std::string joined;
      for (int64_t s : stamps) joined += (joined.empty() ? "" : ",") + std::to_string(s);
      Key(w, "timestamp");
      Str(w, joined);
    } else if (shape != Fault::kNoData) {
      Key(w, "timestamp");
      w.StartArray();
      for (int64_t s : stamps) w.Int64(s);
      w.EndArray();
    }
    Key(w, "indicators");
    w.StartObject();
    Key(w, "quote");
    w.StartArray();
    // kEmptyQuote gives "quote": [], while kNoData gives "quote": [{}] and also leaves out the
    // timestamps above.
    if (shape != Fault::kEmptyQuote) {
      w.StartObject();
      if (shape != Fault::kNoData) {
        Key(w, "close");
        w.StartArray();
        for (const auto& c : closes) {
          // A missing close still takes its place as null, so later entries keep their index.
          if (c) {
            FixedNumber(w, *c, ticker->decimals);
          } else {
            w.Null();
          }
        }
        w.EndArray();
      }
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    w.EndObject();
    w.EndArray();
    Key(w, "error");
    w.Null();
    w.EndObject();
    w.EndObject();
  });
}

std::string PortfolioQuery(std::string_view code) {
  std::string out = "\n";
  for (std::string_view line : kPortfolioQueryLines) {
    // Only the WHERE line holds the placeholder, and at + 2 skips its two characters. Code 123
    // gives "WHERE s.code = 123". The text begins with a newline and each line ends in one, which
    // is part of what Portfolio compares.
    if (auto at = line.find("%s"); at != std::string_view::npos) {
      out += std::string(line.substr(0, at)) + std::string(code) + std::string(line.substr(at + 2));
    } else {
      out += line;
    }
    out += "\n";
  }
  return out;
}

Answer Portfolio(std::string_view query, std::string_view authorization, std::string_view format,
                 Fault shape) {
  if (!AcceptedCredential(authorization)) {
    return ClickHouseError(401,
                           "Code: 516. DB::Exception: Authentication failed: password is "
                           "incorrect, or there is no user with such name. "
                           "(AUTHENTICATION_FAILED)");
  }
  // Must match the start of the WHERE line in kPortfolioQueryLines, or no code would be found and
  // every query refused.
  constexpr std::string_view kWhere = "WHERE s.code = ";
  std::string code;
  if (auto at = query.find(kWhere); at != std::string_view::npos) {
    for (size_t i = at + kWhere.size();
         i < query.size() && std::isdigit(static_cast<unsigned char>(query[i])); ++i) {
      code += query[i];
    }
  }
  // Rather than parsing SQL, the code's digits are read out, the full query is rebuilt around
  // them, and the two texts must be identical. The separate test for an empty code is needed
  // because a query without digits would otherwise match its own rebuilt text.
  std::string expected = PortfolioQuery(code);
  if (code.empty() || query != expected) {
    size_t at = 0;
    while (at < query.size() && at < expected.size() && query[at] == expected[at]) ++at;
    // `at` is the offset of the first differing byte, or the shorter length when one text is a
    // prefix of the other.
    return ClickHouseError(400,
                           "Code: 62. DB::Exception: Syntax error: this service answers the "
                           "portfolio query only; the text differs from it at byte " +
                               std::to_string(at) + ". (SYNTAX_ERROR)");
  }

  // Static, so that `rows` can refer to it without a copy. An unknown fund or an excluded category
  // thus yields a 200 without rows, as a query that matches nothing would.
  static const std::vector<Holding> kNone;
  const MutualFund* fund = FindMutualFund(code);
  const std::vector<Holding>& rows =
      fund && !ExcludedFromPortfolio(fund->category) ? Holdings(fund->portfolio) : kNone;

  // Any other format, an empty one included, gets tab-separated rows without a header, in the
  // column order of the query's SELECT list.
  if (format != "JSON") {
    Answer a{200, "text/tab-separated-values; charset=UTF-8", ""};
    for (const Holding& h : rows) {
      a.body += TsvField(h.name) + "\t" + TsvField(h.isin) + "\t" + ShortestNumber(h.percentage) +
                "\t" + TsvField(h.type) + "\t" + TsvField(h.rating) + "\t" + TsvField(h.industry) +
                "\n";
    }
    return a;
  }
  return DataList(shape, [&](Writer& w) {
    for (const Holding& h : rows) {
      w.StartObject();
      Key(w, "name");
      Str(w, h.name);
      Key(w, "isin");
      OptStr(w, h.isin);
      Key(w, "percentage_to_nav");
      // The percentage is normally a JSON number; the fault sends the same digits as a string.
      if (shape == Fault::kWrongType) {
        Str(w, ShortestNumber(h.percentage));
      } else {
        w.Double(h.percentage);
      }
      Key(w, "type");
      OptStr(w, h.type);
      Key(w, "rating");
      OptStr(w, h.rating);
      Key(w, "industry");
      OptStr(w, h.industry);
      w.EndObject();
    }
  });
}

}  // namespace movra::marketsim
