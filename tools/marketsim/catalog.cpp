/*
 * Builds the fixed catalog of a simulated market: mutual funds and their portfolios, pension
 * schemes, tickers and a table of inflation indices. Constant rows are turned into records by the
 * Build functions, which also give funds, schemes and tickers a walk: a seed, a start and a growth
 * and volatility for their series of values. Identifiers are computed from hashes of names, so one
 * issuer gets the same code wherever it appears. A fund points to its holdings by a text key. The
 * functions at the end build each table on first use and hand out references to it, so callers
 * share one copy for the life of the program.
 */
#include "catalog.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace movra::marketsim {

namespace {

// For the literal dates in the tables below: the result is dereferenced without a test, so the
// text has to be a valid ISO date.
Day Parse(const char* iso) { return *ParseISODay(iso); }

// ---- identifiers ----

std::string IssuerCode(std::string_view issuer) {
  // Gives three digits and a letter. A hash of 27042 gives 27042 % 1000 = 42, written "042", and
  // 27 % 26 = 1, the letter B: "042B". There are 26,000 such codes. The code depends on the exact
  // text of the name, so a change of spelling changes every identifier made from it.
  uint64_t h = Hash(issuer);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03u%c", static_cast<unsigned>(h % 1000),
                static_cast<char>('A' + (h / 1000) % 26));
  return buf;
}

// Writes h in base 36 with the lowest digit first: 46 with n = 2 gives 46 % 36 = 10, an A, then 1,
// so "A1". Once h reaches 0 the remaining places are filled with "0", so the length is always n.
std::string Alnum(uint64_t h, int n) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += kChars[h % 36];
    h /= 36;
  }
  return out;
}

// Indian securities: INE, the issuer, the kind of instrument (01 shares,
// 08 debentures, 16 certificates of deposit), a serial and the check digit.
std::string IndianISIN(std::string_view issuer, const char* instrument, int serial) {
  // Two digits and the terminator. The serial counts modulo 100, so serials of one issuer and
  // instrument have to differ in their last two digits. The body comes to 3 + 4 + 2 + 2 = 11
  // characters, and the check digit makes it 12.
  char serialText[4];
  std::snprintf(serialText, sizeof serialText, "%02d", serial % 100);
  return ISINWithCheckDigit("INE" + IssuerCode(issuer) + instrument + serialText);
}

// The serial is fixed at 1, so a company has one share, with the same identifier in each portfolio
// that holds it.
std::string Share(std::string_view issuer) { return IndianISIN(issuer, "01", 1); }
// The serial tells the bonds of one issuer apart. The same issuer and serial in two portfolios
// mean the same bond.
std::string Bond(std::string_view issuer, int serial) { return IndianISIN(issuer, "08", serial); }
std::string Deposit(std::string_view issuer, int serial) {
  return IndianISIN(issuer, "16", serial);
}

// Government securities: IN, the issuing government (00 the Union, 22 Maharashtra),
// the year of issue and a serial.
std::string Sovereign(const char* government, int year, int serial) {
  // Year 2024 and serial 71 of the Union give "IN002024071", 11 characters before the check digit.
  // The serial is padded to three digits, which keeps the length fixed.
  char buf[16];
  std::snprintf(buf, sizeof buf, "IN%s%04d%03d", government, year, serial % 1000);
  return ISINWithCheckDigit(buf);
}

// Two letters and nine characters from the hash of the name give the 11 characters a body needs.
std::string Foreign(std::string_view name) {
  return ISINWithCheckDigit("US" + Alnum(Hash(name), 9));
}

// The fund house gives the issuer part and the fund's code only the last two characters, that is,
// its hash modulo 36 * 36 = 1,296.
std::string FundISIN(std::string_view amc, std::string_view code) {
  return ISINWithCheckDigit("INF" + IssuerCode(amc) + "01" + Alnum(Hash(code), 2));
}

// ---- mutual funds ----

enum class Kind {
  // The kind selects growth and volatility in WalkOf and is not copied into the fund. What a user
  // of the catalog sees is the category text, which is set separately in each row.
  kEquity,
  kEquityOverseas,
  kHybrid,
  kArbitrage,
  kGold,
  kCorporateDebt,
  kGilt,
  kLiquid,
  kIncome
};

// Plain fractions, with growth compounded per year: 0.12 is 12 per cent a year. The pension
// schemes below use the same pair.
struct KindWalk {
  double growth, volatility;
};

// There is no default label, so a compiler can warn when a new kind has no case. The return after
// the switch serves only values outside the enumeration.
KindWalk WalkOf(Kind kind) {
  switch (kind) {
    case Kind::kEquity:
      return {0.12, 0.17};
    case Kind::kEquityOverseas:
      return {0.15, 0.22};
    case Kind::kHybrid:
      return {0.10, 0.09};
    case Kind::kArbitrage:
      return {0.058, 0.004};
    case Kind::kGold:
      return {0.09, 0.14};
    case Kind::kCorporateDebt:
      return {0.075, 0.012};
    case Kind::kGilt:
      return {0.078, 0.035};
    case Kind::kLiquid:
      return {0.055, 0.002};
    case Kind::kIncome:
      return {0.07, 0.008};
  }
  return {0.1, 0.1};
}

// A row of plain C strings, so the table below is constant data. BuildMutualFunds converts it, and
// an empty closure there means that the fund has no closing date.
struct FundRow {
  const char *amc, *code, *name, *type, *category, *navName, *launch, *closure;
  Kind kind;
  // The value on the launch day, where the fund's walk begins.
  double startNav;
  // Key into the map made by BuildHoldings. Plans of one fund carry the same key and so share one
  // list of holdings.
  const char* portfolio;
};

// The names are constants because their exact text is hashed into the issuer part of the fund's
// identifiers. Rows of one house have to use the same text to get the same part.
constexpr const char* kABSL = "Aditya Birla Sun Life Mutual Fund";
constexpr const char* kHDFC = "HDFC Mutual Fund";
constexpr const char* kICICI = "ICICI Prudential Mutual Fund";
constexpr const char* kPPFAS = "PPFAS Mutual Fund";
constexpr const char* kSBI = "SBI Mutual Fund";
constexpr const char* kUTI = "UTI Mutual Fund";

// Parts of these texts steer the code. "IDCW" in the NAV name adds a second identifier, "Regular"
// lowers the growth, and the type and category decide the minimum amount. ExcludedFromPortfolio
// compares the category letter by letter. The scheme code goes into both the identifier and the
// seed, so changing it changes the fund's whole series.
const FundRow kFundRows[] = {
    {kABSL, "119533", "Aditya Birla Sun Life Corporate Bond Fund", "Open Ended",
     "Debt Scheme - Corporate Bond Fund",
     "Aditya Birla Sun Life Corporate Bond Fund - Growth - Direct Plan", "2010-01-01", "",
     Kind::kCorporateDebt, 40.12, "absl-corporate-bond"},
    {kABSL, "101737", "Aditya Birla Sun Life Corporate Bond Fund", "Open Ended",
     "Debt Scheme - Corporate Bond Fund",
     "Aditya Birla Sun Life Corporate Bond Fund - Growth - Regular Plan", "2010-01-01", "",
     Kind::kCorporateDebt, 39.5, "absl-corporate-bond"},
    {kABSL, "119532", "Aditya Birla Sun Life Corporate Bond Fund", "Open Ended",
     "Debt Scheme - Corporate Bond Fund",
     "Aditya Birla Sun Life Corporate Bond Fund - IDCW - Direct Plan", "2010-01-01", "",
     Kind::kCorporateDebt, 10.85, "absl-corporate-bond"},
    {kABSL, "148064", "Aditya Birla Sun Life NASDAQ 100 FOF", "Open Ended",
     "Other Scheme - FoF Overseas", "Aditya Birla Sun Life NASDAQ 100 FOF - Direct - Growth",
     "2021-11-01", "", Kind::kEquityOverseas, 10, "absl-nasdaq-fof"},
    {kABSL, "119592", "Aditya Birla Sun Life Interval Income Fund - Quarterly - Series I",
     "Interval Fund", "Income",
     "Aditya Birla Sun Life Interval Income Fund - Quarterly - Series I - Direct - Growth",
     "2012-03-01", "", Kind::kIncome, 15.2, ""},
    {kHDFC, "118968", "HDFC Balanced Advantage Fund", "Open Ended",
     "Hybrid Scheme - Dynamic Asset Allocation or Balanced Advantage",
     "HDFC Balanced Advantage Fund - Growth Plan - Direct Plan", "2010-01-01", "", Kind::kHybrid,
     180.3, "hdfc-balanced-advantage"},
    {kHDFC, "118969", "HDFC Balanced Advantage Fund", "Open Ended",
     "Hybrid Scheme - Dynamic Asset Allocation or Balanced Advantage",
     "HDFC Balanced Advantage Fund - IDCW Plan - Direct Plan", "2010-01-01", "", Kind::kHybrid,
     25.4, "hdfc-balanced-advantage"},
    {kHDFC, "119063", "HDFC Arbitrage Fund", "Open Ended", "Hybrid Scheme - Arbitrage Fund",
     "HDFC Arbitrage Fund - Wholesale Plan - Growth - Direct Plan", "2010-01-01", "",
     Kind::kArbitrage, 12.5, "hdfc-arbitrage"},
    {kHDFC, "119132", "HDFC Gold ETF Fund of Fund", "Open Ended", "Other Scheme - FoF Domestic",
     "HDFC Gold ETF Fund of Fund - Direct Plan", "2011-11-01", "", Kind::kGold, 10,
     "hdfc-gold-fof"},
    {kHDFC, "143890", "HDFC FMP 1188D March 2019 (1), Series 43", "Close Ended", "Income",
     "HDFC FMP 1188D March 2019 (1), Series 43 - Direct - Growth", "2019-03-15", "2022-06-15",
     Kind::kIncome, 10, ""},
    {kHDFC, "149383", "HDFC FMP 1876D March 2022", "Close Ended", "Income",
     "HDFC FMP 1876D March 2022 - Direct - Growth", "2022-03-28", "2027-05-17", Kind::kIncome, 10,
     ""},
    {kICICI, "120586", "ICICI Prudential Bluechip Fund", "Open Ended",
     "Equity Scheme - Large Cap Fund", "ICICI Prudential Bluechip Fund - Direct Plan - Growth",
     "2010-01-01", "", Kind::kEquity, 14.8, "icici-bluechip"},
    {kICICI, "108466", "ICICI Prudential Bluechip Fund", "Open Ended",
     "Equity Scheme - Large Cap Fund", "ICICI Prudential Bluechip Fund - Growth", "2010-01-01", "",
     Kind::kEquity, 14.5, "icici-bluechip"},
    {kPPFAS, "122639", "Parag Parikh Flexi Cap Fund", "Open Ended",
     "Equity Scheme - Flexi Cap Fund", "Parag Parikh Flexi Cap Fund - Direct Plan - Growth",
     "2010-01-01", "", Kind::kEquity, 6.5, "ppfas-flexi-cap"},
    {kPPFAS, "122640", "Parag Parikh Flexi Cap Fund", "Open Ended",
     "Equity Scheme - Flexi Cap Fund", "Parag Parikh Flexi Cap Fund - Regular Plan - Growth",
     "2010-01-01", "", Kind::kEquity, 6.4, "ppfas-flexi-cap"},
    {kPPFAS, "147481", "Parag Parikh ELSS Tax Saver Fund", "Open Ended", "Equity Scheme - ELSS",
     "Parag Parikh ELSS Tax Saver Fund - Direct Plan - Growth", "2019-07-24", "", Kind::kEquity, 10,
     ""},
    {kPPFAS, "143269", "Parag Parikh Liquid Fund", "Open Ended", "Debt Scheme - Liquid Fund",
     "Parag Parikh Liquid Fund - Direct Plan - Growth", "2018-05-11", "", Kind::kLiquid, 1000, ""},
    // The category carries two blanks, as the service writes it.
    {kSBI, "135794", "SBI Nifty 50 ETF", "Open Ended", "Other Scheme - Other  ETFs",
     "SBI Nifty 50 ETF", "2015-07-23", "", Kind::kEquity, 80, "sbi-nifty-etf"},
    {kSBI, "119723", "SBI Magnum Gilt Fund", "Open Ended", "Debt Scheme - Gilt Fund",
     "SBI Magnum Gilt Fund - Direct Plan - Growth", "2010-01-01", "", Kind::kGilt, 24, "sbi-gilt"},
    // A quote inside an unquoted field, which the directory's readers take literally.
    {kSBI, "119724", "SBI Magnum Gilt Fund", "Open Ended", "Debt Scheme - Gilt Fund",
     "SBI Magnum Gilt Fund - PF Plan - \"Fixed Period 3 Years\" - Growth", "2010-01-01", "",
     Kind::kGilt, 22, "sbi-gilt"},
    {kUTI, "120716", "UTI Nifty 50 Index Fund", "Open Ended", "Other Scheme - Index Funds",
     "UTI Nifty 50 Index Fund - Direct Plan - Growth Option", "2010-01-01", "", Kind::kEquity, 45,
     "uti-nifty-50"},
    {kUTI, "100822", "UTI Nifty 50 Index Fund", "Open Ended", "Other Scheme - Index Funds",
     "UTI Nifty 50 Index Fund - Regular Plan - Growth Option", "2010-01-01", "", Kind::kEquity, 44,
     "uti-nifty-50"},
    {kUTI, "120662", "UTI Flexi Cap Fund", "Open Ended", "Equity Scheme - Flexi Cap Fund",
     "UTI Flexi Cap Fund - Direct Plan - Growth Option", "2010-01-01", "", Kind::kEquity, 55, ""},
    {kUTI, "141176", "UTI Fixed Term Income Fund Series XXVIII - VIII (1168 Days)", "Close Ended",
     "Income",
     "UTI Fixed Term Income Fund Series XXVIII - VIII (1168 Days) - Direct Plan - Growth Option",
     "2017-09-05", "2020-11-17", Kind::kIncome, 10, ""},
};

std::vector<MutualFund> BuildMutualFunds() {
  std::vector<MutualFund> out;
  for (const FundRow& r : kFundRows) {
    MutualFund f;
    f.amc = r.amc;
    f.code = r.code;
    f.name = r.name;
    f.type = r.type;
    f.category = r.category;
    f.navName = r.navName;
    f.launch = Parse(r.launch);
    // An empty text is never parsed. The field then keeps its default, and the end of the walk,
    // copied from it below, does too.
    if (*r.closure) f.closure = Parse(r.closure);
    // The tax-saving category is tested first because such a fund is open ended as well and would
    // otherwise get 5000. Whatever is not open ended, close-ended and interval funds alike, gets
    // 10000.
    f.minimumAmount = f.category == "Equity Scheme - ELSS" ? "500"
                      : f.type == "Open Ended"             ? "5000"
                                                           : "10000";
    bool payout = f.navName.find("IDCW") != std::string::npos;
    f.isins = FundISIN(f.amc, f.code);
    // A payout plan has two identifiers, the second made from the code with an "R" added. They are
    // joined without a separator into 24 characters, so a reader has to split them by length, 12
    // and 12.
    if (payout) f.isins += FundISIN(f.amc, f.code + "R");
    KindWalk kw = WalkOf(r.kind);
    // Goes by the word in the NAV name alone; a plan that does not carry it keeps the full growth
    // of its kind.
    bool regular = f.navName.find("Regular") != std::string::npos;
    // Seeded by the scheme code, so two plans of one fund move differently even though they share
    // a portfolio. The prefix keeps these seeds apart from those of the pension schemes and the
    // tickers.
    f.walk.seed = "mutualfund/" + f.code;
    f.walk.market = Market::kIndia;
    f.walk.start = f.launch;
    f.walk.end = f.closure;
    f.walk.startValue = r.startNav;
    // The regular plan grows 0.8 percentage points a year more slowly: an equity fund gets 0.12 -
    // 0.008 = 0.112.
    f.walk.growth = kw.growth - (regular ? 0.008 : 0);
    f.walk.volatility = kw.volatility;
    f.portfolio = r.portfolio;
    out.push_back(std::move(f));
  }
  return out;
}

// ---- portfolios ----

using Opt = std::optional<std::string>;
// An empty optional, standing for a field the disclosure leaves out, which is different from an
// empty text.
const Opt kNull;
// Not the enumerator of the same name: Kind is a scoped enumeration, so the two do not collide.
const Opt kEquity = "equity";
const Opt kDebt = "debt";

// The fields follow the order of Holding: name, identifier, percentage, type, rating, industry. A
// share has no rating.
Holding Stock(const char* name, double pct, const char* industry) {
  return {name, Share(name), pct, kEquity, kNull, Opt(industry)};
}

// A share listed abroad that the security table does not know: the row keeps
// the disclosed name and has no type, rating or industry.
Holding Overseas(const char* name, double pct) {
  return {name, Foreign(name), pct, kNull, kNull, kNull};
}

// The caller makes the identifier, because bonds, deposits and government securities of an issuer
// are built differently. A null industry becomes a missing one, as the government rows need. The
// rating has no such test and must not be null, since a string is built from it.
Holding Debt(const char* issuer, std::string isin, double pct, const char* rating,
             const char* industry) {
  return {issuer, std::move(isin), pct, kDebt, Opt(rating), industry ? Opt(industry) : kNull};
}

// Issuer, instrument and serial are fixed, so this position has one identifier in all portfolios.
// The instrument "99" keeps it apart from shares, debentures and deposits.
Holding Treps(double pct) {
  const char* issuer = "Clearing Corporation of India Ltd.";
  return {issuer, IndianISIN(issuer, "99", 1), pct, kDebt, kNull, kNull};
}

// The only row built without an identifier. Balance finds it by this exact name, so the text has
// to be the same in both places.
Holding NetCurrentAssets(double pct) {
  return {"Net Current Assets", kNull, pct, kNull, kNull, kNull};
}

// A disclosure adds up to the fund's net assets, net current assets being the
// balancing item: the securities are scaled, keeping their weights, so that
// with it they make 100 per cent.
void Balance(std::vector<Holding>& rows) {
  // A rest of -1 means that no balancing row was found. Zero could not serve, as it is a possible
  // percentage.
  double securities = 0, rest = -1;
  for (const Holding& h : rows) {
    if (h.name == "Net Current Assets") {
      rest = h.percentage;
    } else {
      securities += h.percentage;
    }
  }
  // Without a balancing row the list is left as written, even if it is far from 100. The second
  // test also keeps the division below from dividing by zero.
  if (rest < 0 || securities <= 0) return;
  for (Holding& h : rows) {
    if (h.name == "Net Current Assets") continue;
    // With securities of 69.30 in total and a rest of 0.60, the factor is 99.40 / 69.30, about
    // 1.434, so a row of 9.40 becomes 13.48. Multiplying by 100, rounding and dividing again keeps
    // two decimals. As each row is rounded by itself, the total can miss 100 by a few hundredths.
    h.percentage = std::round(h.percentage * (100 - rest) / securities * 100) / 100;
  }
}

// The percentages below are weights, and Balance fits them to 100 at the end, so a row can be
// added without adjusting the others. The comparator std::less<> lets Holdings search with a
// string_view without making a string first.
std::map<std::string, std::vector<Holding>, std::less<>> BuildHoldings() {
  std::map<std::string, std::vector<Holding>, std::less<>> m;
  // The key has to be spelled as in the portfolio column of the fund rows. A key that no list has
  // is not an error: Holdings answers it with an empty list.
  m["uti-nifty-50"] = {
      Stock("HDFC Bank Ltd.", 13.10, "Banks"),
      Stock("ICICI Bank Ltd.", 8.85, "Banks"),
      Stock("Reliance Industries Ltd.", 8.21, "Petroleum Products"),
      Stock("Infosys Ltd.", 5.12, "IT - Software"),
      Stock("Bharti Airtel Ltd.", 4.55, "Telecom - Services"),
      Stock("Larsen & Toubro Ltd.", 3.89, "Construction"),
      Stock("ITC Ltd.", 3.48, "Diversified FMCG"),
      Stock("Tata Consultancy Services Ltd.", 3.21, "IT - Software"),
      Stock("Axis Bank Ltd.", 3.02, "Banks"),
      Stock("State Bank of India", 2.91, "Banks"),
      Stock("Kotak Mahindra Bank Ltd.", 2.84, "Banks"),
      Stock("Mahindra & Mahindra Ltd.", 2.61, "Automobiles"),
      Stock("Bajaj Finance Ltd.", 2.33, "Finance"),
      Stock("Hindustan Unilever Ltd.", 1.93, "Diversified FMCG"),
      Stock("Sun Pharmaceutical Industries Ltd.", 1.71, "Pharmaceuticals & Biotechnology"),
      Stock("HCL Technologies Ltd.", 1.62, "IT - Software"),
      Stock("Maruti Suzuki India Ltd.", 1.49, "Automobiles"),
      Stock("NTPC Ltd.", 1.43, "Power"),
      Stock("Tata Motors Ltd.", 1.31, "Automobiles"),
      Stock("UltraTech Cement Ltd.", 1.22, "Cement & Cement Products"),
      Stock("Titan Company Ltd.", 1.18, "Consumer Durables"),
      Stock("Power Grid Corporation of India Ltd.", 1.12, "Power"),
      Stock("Tata Steel Ltd.", 1.05, "Ferrous Metals"),
      Stock("Asian Paints Ltd.", 0.98, "Consumer Durables"),
      Stock("Bajaj Finserv Ltd.", 0.95, "Finance"),
      Stock("Oil & Natural Gas Corporation Ltd.", 0.91, "Oil"),
      Stock("Coal India Ltd.", 0.87, "Consumable Fuels"),
      Stock("Adani Ports and Special Economic Zone Ltd.", 0.86, "Transport Infrastructure"),
      Stock("Grasim Industries Ltd.", 0.83, "Cement & Cement Products"),
      Stock("JSW Steel Ltd.", 0.80, "Ferrous Metals"),
      Stock("Hindalco Industries Ltd.", 0.79, "Non - Ferrous Metals"),
      Stock("Nestle India Ltd.", 0.72, "Food Products"),
      Stock("Cipla Ltd.", 0.70, "Pharmaceuticals & Biotechnology"),
      Stock("Tech Mahindra Ltd.", 0.69, "IT - Software"),
      Stock("Wipro Ltd.", 0.66, "IT - Software"),
      Stock("Dr. Reddy's Laboratories Ltd.", 0.64, "Pharmaceuticals & Biotechnology"),
      Stock("SBI Life Insurance Company Ltd.", 0.63, "Insurance"),
      Stock("Shriram Finance Ltd.", 0.62, "Finance"),
      Stock("IndusInd Bank Ltd.", 0.60, "Banks"),
      Stock("Eicher Motors Ltd.", 0.56, "Automobiles"),
      Treps(0.31),
      NetCurrentAssets(0.09),
  };
  // Two banks appear twice here under one name, as a share and as a deposit. Their identifiers
  // differ in the instrument part, so a name alone does not identify a row.
  m["ppfas-flexi-cap"] = {
      Stock("HDFC Bank Ltd.", 8.05, "Banks"),
      Stock("Bajaj Holdings & Investment Ltd.", 6.48, "Finance"),
      Stock("Power Grid Corporation of India Ltd.", 6.02, "Power"),
      Stock("ITC Ltd.", 5.51, "Diversified FMCG"),
      Stock("Coal India Ltd.", 5.37, "Consumable Fuels"),
      Stock("ICICI Bank Ltd.", 5.02, "Banks"),
      Stock("Axis Bank Ltd.", 4.21, "Banks"),
      Stock("Kotak Mahindra Bank Ltd.", 3.85, "Banks"),
      Stock("HCL Technologies Ltd.", 3.47, "IT - Software"),
      Stock("Maruti Suzuki India Ltd.", 3.02, "Automobiles"),
      Stock("Infosys Ltd.", 2.49, "IT - Software"),
      Stock("Mahindra & Mahindra Ltd.", 2.21, "Automobiles"),
      Stock("Cipla Ltd.", 1.86, "Pharmaceuticals & Biotechnology"),
      Stock("Zydus Lifesciences Ltd.", 1.52, "Pharmaceuticals & Biotechnology"),
      Stock("Indian Energy Exchange Ltd.", 1.34, "Capital Markets"),
      Stock("Central Depository Services (India) Ltd.", 1.12, "Capital Markets"),
      Overseas("Alphabet Inc.", 4.02),
      Overseas("Microsoft Corporation", 3.11),
      Overseas("Amazon.com Inc.", 2.05),
      Overseas("Meta Platforms Inc.", 1.53),
      // Two treasury bills of one issuer: one name, two identifiers.
      Debt("Government of India", Sovereign("00", 2024, 71), 2.10, "SOV", nullptr),
      Debt("Government of India", Sovereign("00", 2024, 118), 1.40, "SOV", nullptr),
      Debt("HDFC Bank Ltd.", Deposit("HDFC Bank Ltd.", 21), 1.20, "A1+", "Banks"),
      Debt("Axis Bank Ltd.", Deposit("Axis Bank Ltd.", 14), 0.95, "A1+", "Banks"),
      Treps(7.85),
      NetCurrentAssets(0.42),
  };
  // Several government securities and bonds come back in other portfolios with the same year or
  // serial, and so with the same identifier. To keep a security common to two funds, change its
  // arguments in both lists.
  m["absl-corporate-bond"] = {
      Debt("Government of India", Sovereign("00", 2023, 92), 9.85, "SOV", nullptr),
      Debt("Government of India", Sovereign("00", 2024, 11), 6.12, "SOV", nullptr),
      Debt("Government of India", Sovereign("00", 2023, 119), 2.40, "SOV", nullptr),
      Debt("National Bank For Agriculture and Rural Development",
           Bond("National Bank For Agriculture and Rural Development", 1), 6.30, "AAA", "Finance"),
      Debt("National Bank For Agriculture and Rural Development",
           Bond("National Bank For Agriculture and Rural Development", 2), 4.10, "AAA", "Finance"),
      Debt("Small Industries Development Bank of India",
           Bond("Small Industries Development Bank of India", 5), 5.80, "AAA", "Finance"),
      Debt("Power Finance Corporation Ltd.", Bond("Power Finance Corporation Ltd.", 3), 5.25, "AAA",
           "Finance"),
      Debt("Power Finance Corporation Ltd.", Bond("Power Finance Corporation Ltd.", 7), 3.10, "AAA",
           "Finance"),
      Debt("REC Ltd.", Bond("REC Ltd.", 4), 4.95, "AAA", "Finance"),
      Debt("HDFC Bank Ltd.", Bond("HDFC Bank Ltd.", 9), 4.40, "AAA", "Banks"),
      Debt("Bajaj Finance Ltd.", Bond("Bajaj Finance Ltd.", 12), 3.95, "AAA", "Finance"),
      Debt("LIC Housing Finance Ltd.", Bond("LIC Housing Finance Ltd.", 6), 3.60, "AAA", "Finance"),
      Debt("Indian Railway Finance Corporation Ltd.",
           Bond("Indian Railway Finance Corporation Ltd.", 2), 2.40, "AAA", "Finance"),
      Debt("Tata Capital Ltd.", Bond("Tata Capital Ltd.", 8), 2.85, "AAA", "Finance"),
      Debt("Government of Maharashtra", Sovereign("22", 2023, 145), 2.75, "SOV", nullptr),
      Debt("Kotak Mahindra Prime Ltd.", Bond("Kotak Mahindra Prime Ltd.", 3), 2.20, "AAA",
           "Finance"),
      Debt("Jamnagar Utilities & Power Pvt. Ltd.", Bond("Jamnagar Utilities & Power Pvt. Ltd.", 1),
           2.10, "AAA", "Power"),
      Debt("Export-Import Bank of India", Bond("Export-Import Bank of India", 4), 1.90, "AAA",
           "Finance"),
      Debt("Cholamandalam Investment and Finance Company Ltd.",
           Bond("Cholamandalam Investment and Finance Company Ltd.", 2), 1.85, "AA+", "Finance"),
      // Held units the security table does not classify.
      {"Corporate Debt Market Development Fund", ISINWithCheckDigit("INF0RQ62202"), 0.25, kNull,
       kNull, kNull},
      Treps(2.75),
      NetCurrentAssets(3.10),
  };
  // Holds shares and debt side by side, and one bank in both forms, so sums by type and sums by
  // issuer differ for this fund.
  m["hdfc-balanced-advantage"] = {
      Stock("HDFC Bank Ltd.", 6.10, "Banks"),
      Stock("ICICI Bank Ltd.", 5.20, "Banks"),
      Stock("State Bank of India", 4.15, "Banks"),
      Stock("Coal India Ltd.", 3.60, "Consumable Fuels"),
      Stock("NTPC Ltd.", 3.45, "Power"),
      Stock("Larsen & Toubro Ltd.", 3.30, "Construction"),
      Stock("Reliance Industries Ltd.", 3.05, "Petroleum Products"),
      Stock("Infosys Ltd.", 2.90, "IT - Software"),
      Stock("Bharti Airtel Ltd.", 2.40, "Telecom - Services"),
      Stock("Axis Bank Ltd.", 2.20, "Banks"),
      Stock("ITC Ltd.", 2.05, "Diversified FMCG"),
      Stock("Oil & Natural Gas Corporation Ltd.", 1.80, "Oil"),
      Stock("Bharat Electronics Ltd.", 1.65, "Aerospace & Defense"),
      Stock("Power Grid Corporation of India Ltd.", 1.50, "Power"),
      Stock("Tata Motors Ltd.", 1.25, "Automobiles"),
      Stock("GAIL (India) Ltd.", 1.10, "Gas"),
      Debt("Government of India", Sovereign("00", 2023, 92), 8.40, "SOV", nullptr),
      Debt("Government of India", Sovereign("00", 2024, 11), 4.90, "SOV", nullptr),
      Debt("REC Ltd.", Bond("REC Ltd.", 11), 2.35, "AAA", "Finance"),
      Debt("Power Finance Corporation Ltd.", Bond("Power Finance Corporation Ltd.", 3), 2.10, "AAA",
           "Finance"),
      Debt("National Bank For Agriculture and Rural Development",
           Bond("National Bank For Agriculture and Rural Development", 2), 1.70, "AAA", "Finance"),
      Debt("State Bank of India", Bond("State Bank of India", 18), 1.45, "AA+", "Banks"),
      Treps(3.20),
      NetCurrentAssets(1.15),
  };
  m["icici-bluechip"] = {
      Stock("HDFC Bank Ltd.", 9.40, "Banks"),
      Stock("ICICI Bank Ltd.", 8.70, "Banks"),
      Stock("Larsen & Toubro Ltd.", 6.10, "Construction"),
      Stock("Reliance Industries Ltd.", 5.90, "Petroleum Products"),
      Stock("Infosys Ltd.", 5.20, "IT - Software"),
      Stock("Bharti Airtel Ltd.", 4.60, "Telecom - Services"),
      Stock("Axis Bank Ltd.", 4.10, "Banks"),
      Stock("Maruti Suzuki India Ltd.", 3.80, "Automobiles"),
      Stock("UltraTech Cement Ltd.", 3.10, "Cement & Cement Products"),
      Stock("Sun Pharmaceutical Industries Ltd.", 2.90, "Pharmaceuticals & Biotechnology"),
      Stock("Avenue Supermarts Ltd.", 2.30, "Retailing"),
      Stock("Hindustan Unilever Ltd.", 2.10, "Diversified FMCG"),
      Stock("Zomato Ltd.", 1.80, "Retailing"),
      Stock("NTPC Ltd.", 1.70, "Power"),
      Stock("Titan Company Ltd.", 1.40, "Consumer Durables"),
      Treps(6.20),
      NetCurrentAssets(0.60),
  };
  // The securities add up to 98.50 and the balancing row to 1.50, which makes 100, so Balance
  // leaves these weights as they are.
  m["sbi-gilt"] = {
      Debt("Government of India", Sovereign("00", 2023, 119), 34.50, "SOV", nullptr),
      Debt("Government of India", Sovereign("00", 2024, 11), 28.20, "SOV", nullptr),
      Debt("Government of India", Sovereign("00", 2023, 92), 17.90, "SOV", nullptr),
      Debt("Government of Maharashtra", Sovereign("22", 2023, 145), 9.60, "SOV", nullptr),
      Treps(8.30),
      NetCurrentAssets(1.50),
  };
  // Funds of funds, exchange-traded funds and arbitrage funds disclose holdings too,
  // but the portfolio query filters their categories out.
  m["absl-nasdaq-fof"] = {
      {"Invesco EQQQ NASDAQ-100 UCITS ETF", ISINWithCheckDigit("IE00B53SZB1"), 98.70, kNull, kNull,
       kNull},
      Treps(1.30),
  };
  // Has no balancing row, so Balance returns early and the weights stay at their total of 19.90.
  m["hdfc-arbitrage"] = {
      Stock("Reliance Industries Ltd.", 4.10, "Petroleum Products"),
      Stock("HDFC Bank Ltd.", 3.80, "Banks"),
      Treps(12.00),
  };
  m["hdfc-gold-fof"] = {
      {"HDFC Gold ETF", FundISIN(kHDFC, "gold-etf"), 99.20, kNull, kNull, kNull},
      Treps(0.80),
  };
  m["sbi-nifty-etf"] = {
      Stock("HDFC Bank Ltd.", 13.05, "Banks"),
      Stock("ICICI Bank Ltd.", 8.90, "Banks"),
  };
  // Runs last, when the lists are complete, because the factor depends on the sum of the whole
  // list.
  for (auto& [key, rows] : m) Balance(rows);
  return m;
}

// ---- NPS ----

struct NpsRow {
  // The id is both the key for FindNpsScheme and the seed of the walk. The start is the date on
  // which the scheme has its first value.
  const char *pfm, *id, *name, *start;
  char asset;  // E equity, C corporate debt, G government securities, A alternatives
  // The value on the start date, from which the walk goes on.
  double startNav;
};

constexpr const char* kSBIPension = "SBI Pension Funds Private Limited";
constexpr const char* kUTIPension = "UTI Retirement Solutions Limited";
constexpr const char* kLICPension = "LIC Pension Fund Limited";
constexpr const char* kICICIPension = "ICICI Prudential Pension Funds Management Company Limited";
constexpr const char* kHDFCPension = "HDFC Pension Fund Management Limited";

// The letter at the end of a row has to agree with the scheme letter in its name, since the code
// takes the asset class from the letter and never reads the name.
const NpsRow kNpsRows[] = {
    {kSBIPension, "SM001001", "SBI PENSION FUND SCHEME - CENTRAL GOVT", "2010-01-01", 'G', 14.2},
    {kSBIPension, "SM001003", "SBI PENSION FUND SCHEME E - TIER I", "2010-01-01", 'E', 11.6},
    {kSBIPension, "SM001004", "SBI PENSION FUND SCHEME C - TIER I", "2010-01-01", 'C', 10.9},
    {kSBIPension, "SM001005", "SBI PENSION FUND SCHEME G - TIER I", "2010-01-01", 'G', 10.7},
    {kUTIPension, "SM002003", "UTI RETIREMENT SOLUTIONS SCHEME E - TIER I", "2010-01-01", 'E',
     11.2},
    {kUTIPension, "SM002004", "UTI RETIREMENT SOLUTIONS SCHEME C - TIER I", "2010-01-01", 'C',
     10.8},
    {kUTIPension, "SM002005", "UTI RETIREMENT SOLUTIONS SCHEME G - TIER I", "2010-01-01", 'G',
     10.6},
    {kLICPension, "SM003005", "LIC PENSION FUND SCHEME E - TIER I", "2013-08-01", 'E', 10},
    {kLICPension, "SM003006", "LIC PENSION FUND SCHEME C - TIER I", "2013-08-01", 'C', 10},
    {kLICPension, "SM003007", "LIC PENSION FUND SCHEME G - TIER I", "2013-08-01", 'G', 10},
    {kICICIPension, "SM007001", "ICICI PRUDENTIAL PENSION FUND SCHEME E - TIER I", "2010-01-01",
     'E', 12.1},
    {kICICIPension, "SM007002", "ICICI PRUDENTIAL PENSION FUND SCHEME C - TIER I", "2010-01-01",
     'C', 11.0},
    {kICICIPension, "SM007003", "ICICI PRUDENTIAL PENSION FUND SCHEME G - TIER I", "2010-01-01",
     'G', 10.9},
    {kHDFCPension, "SM008001", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME E - TIER I",
     "2010-01-01", 'E', 10},
    {kHDFCPension, "SM008002", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME C - TIER I",
     "2010-01-01", 'C', 10},
    {kHDFCPension, "SM008003", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME G - TIER I",
     "2010-01-01", 'G', 10},
    {kHDFCPension, "SM008004", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME E - TIER II",
     "2010-01-01", 'E', 10},
    {kHDFCPension, "SM008005", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME C - TIER II",
     "2010-01-01", 'C', 10},
    {kHDFCPension, "SM008006", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME G - TIER II",
     "2010-01-01", 'G', 10},
    {kHDFCPension, "SM008007", "HDFC PENSION FUND MANAGEMENT LIMITED SCHEME A - TIER I",
     "2016-10-03", 'A', 10},
};

std::vector<NpsScheme> BuildNpsSchemes() {
  std::vector<NpsScheme> out;
  for (const NpsRow& r : kNpsRows) {
    NpsScheme s;
    s.id = r.id;
    s.name = r.name;
    s.pfm = r.pfm;
    // Made from the id and not the name, so a renamed scheme keeps its series.
    s.walk.seed = std::string("nps/") + r.id;
    s.walk.market = Market::kIndia;
    // No end is set, unlike for the funds: these rows have no closing date.
    s.walk.start = Parse(r.start);
    s.walk.startValue = r.startNav;
    // A letter other than E, C or G gets the last pair, which is meant for alternatives, so a
    // mistyped letter goes unnoticed here.
    KindWalk kw = r.asset == 'E'   ? KindWalk{0.115, 0.16}
                  : r.asset == 'C' ? KindWalk{0.09, 0.025}
                  : r.asset == 'G' ? KindWalk{0.085, 0.04}
                                   : KindWalk{0.07, 0.03};
    s.walk.growth = kw.growth;
    s.walk.volatility = kw.volatility;
    out.push_back(std::move(s));
  }
  return out;
}

// ---- tickers ----

struct TickerRow {
  const char *symbol, *currency, *start;
  Market market;
  // The start value holds on the start date and the anchor value on 1 January 2025. The yearly
  // growth is worked out from the two and is not given in the row.
  double startValue, anchorValue, volatility;
  int decimals;
  // Seconds after midnight UTC: 14:30 is 14.5 * 3600 = 52200, and 03:45 is 3.75 * 3600 = 13500.
  int64_t barSecond;
};

// Bars are stamped at the opening of the exchange: 09:30 in New York (14:30
// UTC, daylight saving ignored), 09:15 in Mumbai (03:45 UTC), midnight UTC for
// currencies. The anchor values put 1 January 2025 near the prices of that day.
const TickerRow kTickerRows[] = {
    {"AAPL", "USD", "1980-12-12", Market::kUS, 0.10, 245, 0.32, 2, 52200},
    {"MSFT", "USD", "1986-03-13", Market::kUS, 0.06, 420, 0.28, 2, 52200},
    {"RELIANCE.NS", "INR", "1996-01-01", Market::kIndia, 10, 1220, 0.30, 2, 13500},
    {"INFY.NS", "INR", "1996-01-01", Market::kIndia, 1.5, 1900, 0.32, 2, 13500},
    {"USDINR=X", "INR", "2003-12-01", Market::kForex, 45.6, 85.6, 0.06, 4, 0},
};

std::vector<Ticker> BuildTickers() {
  // The day to which the anchor values in the rows belong. If it moves, those values have to be
  // changed with it.
  const Day anchor = MakeDay(2025, 1, 1);
  std::vector<Ticker> out;
  for (const TickerRow& r : kTickerRows) {
    Ticker t;
    t.symbol = r.symbol;
    t.currency = r.currency;
    t.decimals = r.decimals;
    t.barSecond = r.barSecond;
    // Time zone and offset follow from the market, so the rows do not repeat them. Offsets are in
    // seconds: 5.5 hours are 19800, and -5 hours are -18000. The New York offset is the winter one
    // all year, in line with the fixed bar time.
    switch (r.market) {
      case Market::kIndia:
        t.timezone = "Asia/Kolkata";
        t.gmtoffset = 19800;
        break;
      case Market::kUS:
        t.timezone = "America/New_York";
        t.gmtoffset = -18000;
        break;
      case Market::kForex:
        t.timezone = "Europe/London";
        t.gmtoffset = 0;
        break;
    }
    t.walk.seed = std::string("stock/") + r.symbol;
    t.walk.market = r.market;
    t.walk.start = Parse(r.start);
    t.walk.startValue = r.startValue;
    // The day count over the mean length of a year. A row has to start before the anchor day,
    // because the next line divides by this number.
    double years = (anchor - t.walk.start).count() / 365.25;
    // The constant yearly rate that leads from the start value to the anchor value. For USDINR=X,
    // 85.6 / 45.6 is about 1.877 over about 21.1 years, and the root less 1 gives about 0.030, or
    // 3 per cent a year.
    t.walk.growth = std::pow(r.anchorValue / r.startValue, 1 / years) - 1;
    t.walk.volatility = r.volatility;
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Expects the 11 characters of an ISIN before its check digit, digits and capital letters only.
// Anything that is not a digit is treated as a capital letter, so a small letter would give a
// wrong number.
std::string ISINWithCheckDigit(std::string_view body) {
  std::string digits;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else {
      // A letter becomes two digits, A being 10 and Z 35, so "IE" expands to "1814". The text
      // therefore has to be expanded in full before the doubling, which counts digits and not
      // characters.
      digits += std::to_string(c - 'A' + 10);
    }
  }
  // Luhn over the expanded digits, doubling from the rightmost one, since the
  // check digit is appended to their right.
  int sum = 0;
  // Starts true, so the last digit of the body is doubled and then every second one to its left.
  bool twice = true;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice) {
      d *= 2;
      // Subtracting 9 is the same as adding the two digits of the product: 7 doubles to 14, and 14
      // - 9 = 5 = 1 + 4.
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  // For "IE00B53SZB1" the sum is 51, so the digit is 10 - 1 = 9. The outer remainder matters when
  // the sum ends in 0: 10 - 0 would be no single digit and becomes 0.
  return std::string(body) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Built on the first call; the language makes sure this happens once, even with several threads.
// The vector is not changed afterwards, so references and pointers into it stay valid.
const std::vector<MutualFund>& MutualFunds() {
  static const std::vector<MutualFund> funds = BuildMutualFunds();
  return funds;
}

// Compares the code as text from the first row on and returns null for an unknown one. The pointer
// belongs to the catalog, so the caller must not delete it.
const MutualFund* FindMutualFund(std::string_view code) {
  for (const MutualFund& f : MutualFunds()) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

const std::vector<Holding>& Holdings(std::string_view portfolio) {
  static const auto holdings = BuildHoldings();
  // A shared empty list, so that an unknown key can be answered by reference as well. A local
  // vector would be gone by the time the caller read it.
  static const std::vector<Holding> none;
  auto it = holdings.find(portfolio);
  return it == holdings.end() ? none : it->second;
}

// Compares the whole text, including the two blanks before "ETFs"; with one blank the
// exchange-traded fund would no longer be excluded. The category for index funds is not in the
// list, so those stay in.
bool ExcludedFromPortfolio(std::string_view category) {
  return category == "Hybrid Scheme - Arbitrage Fund" ||
         category == "Other Scheme - FoF Overseas" || category == "Other Scheme - Other  ETFs" ||
         category == "Other Scheme - FoF Domestic";
}

const std::vector<NpsScheme>& NpsSchemes() {
  static const std::vector<NpsScheme> schemes = BuildNpsSchemes();
  return schemes;
}

// Null for an unknown id, otherwise a pointer into the static table.
const NpsScheme* FindNpsScheme(std::string_view id) {
  for (const NpsScheme& s : NpsSchemes()) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// The growth rates are worked out once, on the first call, and kept with the tickers.
const std::vector<Ticker>& Tickers() {
  static const std::vector<Ticker> tickers = BuildTickers();
  return tickers;
}

// The symbol has to match in full, suffix included: "INFY" does not find "INFY.NS".
const Ticker* FindTicker(std::string_view symbol) {
  for (const Ticker& t : Tickers()) {
    if (t.symbol == symbol) return &t;
  }
  return nullptr;
}

// Keyed by the text of the financial year, in rising order and without a gap. A new year is added
// at the end, in the same form as "2024-25".
const std::vector<CostInflationIndex>& CostInflationIndices() {
  // The index notified by the Central Board of Direct Taxes for each
  // financial year, base year 2001-02.
  static const std::vector<CostInflationIndex> table = {
      {"2001-02", 100}, {"2002-03", 105}, {"2003-04", 109}, {"2004-05", 113}, {"2005-06", 117},
      {"2006-07", 122}, {"2007-08", 129}, {"2008-09", 137}, {"2009-10", 148}, {"2010-11", 167},
      {"2011-12", 184}, {"2012-13", 200}, {"2013-14", 220}, {"2014-15", 240}, {"2015-16", 254},
      {"2016-17", 264}, {"2017-18", 272}, {"2018-19", 280}, {"2019-20", 289}, {"2020-21", 301},
      {"2021-22", 317}, {"2022-23", 331}, {"2023-24", 348}, {"2024-25", 363},
  };
  return table;
}

}  // namespace movra::marketsim
