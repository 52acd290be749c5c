// Writes a deterministic ledger journal of a household over a number of
// years: salary, rent, daily spending, a home loan repaid by EMI, monthly
// fund purchases at moving prices, yearly sales and interest income. The same
// options always give the same text, so timings compare across runs.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// Turns the command line into a household journal in ledger's text format. main reads the options,
// generate walks the calendar one day at a time, and Journal gathers the text in memory until main
// writes it out in one go. The salary, rent, loan balance, card debt, fund prices and units held
// carry over from day to day, so the order of the steps within a day matters. Random values come
// from one generator with a fixed seed, and an added or moved draw changes the text that follows.
struct Options {
  int years = 10;
  int perDay = 4;
  int startYear = 2014;
  std::string out;  // empty: standard output
};

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Steps the state by a constant and mixes a copy of it. The arithmetic is unsigned, so overflow
  // wraps in a defined way and gives the same values everywhere.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Between(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // n must not be zero. The remainder favours low indexes very slightly, which does not matter for
  // the ten entries it is used on.
  size_t Index(size_t n) { return static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

// price and units change while the journal is generated: the monthly purchase moves the price and
// adds units, and the March sale takes units off.
struct Fund {
  const char* name;
  const char* account;
  const char* payee;
  double price;
  double drift;       // yearly
  double volatility;  // monthly
  double sip;         // monthly purchase in INR
  double units = 0;
};

struct Spend {
  const char* payee;
  const char* account;
  double lo, hi;
};

const Spend kSpends[] = {
    {"Big Bazaar", "Expenses:Food", 150, 1800},
    {"Swiggy", "Expenses:Restaurants", 120, 900},
    {"Zomato", "Expenses:Restaurants", 150, 1100},
    {"Uber", "Expenses:Transport", 80, 650},
    {"Indian Oil", "Expenses:Transport", 500, 2500},
    {"Apollo Pharmacy", "Expenses:Health", 90, 1400},
    {"BookMyShow", "Expenses:Entertainment", 200, 1200},
    {"Chai Point", "Expenses:Restaurants", 40, 260},
    {"Reliance Fresh", "Expenses:Food", 100, 1500},
    {"DMart", "Expenses:Food", 300, 3500},
};

// Halves round away from zero. Amounts are rounded to the two decimals that are printed, so the
// running totals agree with the text.
double round2(double x) { return std::round(x * 100) / 100; }
double round3(double x) { return std::round(x * 1000) / 1000; }
double round4(double x) { return std::round(x * 10000) / 10000; }

class Journal {
 public:
  // Opens a transaction with a blank line and its header. The calls that follow add its postings,
  // up to the next Transaction.
  void Transaction(year_month_day d, const std::string& payee) {
    text_ += fmt::format("\n{:04}/{:02}/{:02} {}\n", static_cast<int>(d.year()),
                         static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()), payee);
  }
  void Posting(const std::string& account, double amount) {
    text_ += fmt::format("    {:<40}{:>16.2f} INR\n", account, amount);
  }
  // A negative quantity is a sale. Units are printed with three decimals and prices with four, the
  // precision generate rounds them to.
  void Units(const std::string& account, double units, const std::string& commodity, double price) {
    text_ += fmt::format("    {:<40}{:>12.3f} {} @ {:.4f} INR\n", account, units, commodity, price);
  }
  // Writes an account without an amount, which ledger fills in so that the transaction sums to
  // zero. A transaction can have just one such line.
  void Balance(const std::string& account) { text_ += fmt::format("    {}\n", account); }
  // Writes a ledger price directive. It starts in the first column, so it does not read as a
  // posting of the transaction above it.
  void Price(year_month_day d, const std::string& commodity, double price) {
    text_ += fmt::format("P {:04}/{:02}/{:02} {} {:.4f} INR\n", static_cast<int>(d.year()),
                         static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                         commodity, price);
  }
  void Raw(const std::string& s) { text_ += s; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void generate(const Options& o, Journal& j) {
  Random rnd(20140101);
  std::vector<Fund> funds = {
      {"NIFTY", "Assets:Equity:NIFTY", "UTI Nifty 50 Index Fund", 62.5, 0.11, 0.045, 15000},
      {"PPFAS", "Assets:Equity:PPFAS", "Parag Parikh Flexi Cap Fund", 14.2, 0.15, 0.05, 10000},
      {"ABCBF", "Assets:Debt:ABCBF", "Aditya Birla Corporate Bond Fund", 48.9, 0.07, 0.006, 8000},
      {"ICICIGOLD", "Assets:Gold:ICICIGOLD", "ICICI Gold ETF", 26.1, 0.08, 0.035, 3000},
  };
  double salary = 90000;  // monthly gross
  double rent = 18000;
  double loan = 4000000;
  const double emi = 38500;
  double card = 0;  // spending on the credit card since its last payment

  year_month_day start{year{o.startYear}, January, day{1}};
  // Exclusive: starting in 2014 with 10 years, the last day is 31 December 2023.
  year_month_day end{year{o.startYear + o.years}, January, day{1}};

  j.Raw("; Generated journal: " + std::to_string(o.years) + " years, " + std::to_string(o.perDay) +
        " purchases a day.\n");
  j.Transaction(start, "Opening balance");
  j.Posting("Assets:Checking", 1500000);
  j.Balance("Equity:Opening");
  // The house costs 5,000,000 and the loan covers 4,000,000, so the balancing line takes 1,000,000
  // from the 1,500,000 just opened.
  j.Transaction(start, "Home purchase");
  j.Raw("    Assets:House                            1 APT @ 5000000 INR\n");
  j.Posting("Liabilities:Homeloan", -loan);
  j.Balance("Assets:Checking");

  for (sys_days day = sys_days{start}; day < sys_days{end}; day += days{1}) {
    year_month_day d{day};
    unsigned dom = static_cast<unsigned>(d.day());
    unsigned month = static_cast<unsigned>(d.month());

    if (dom == 1) {
      if (month == 4 && day != sys_days{start}) {
        // The yearly raise comes before the April salary is booked, so that month is already paid
        // at the new rate. Both figures are cut to whole hundreds: a rent of 18,900 becomes 19,800
        // and not 19,845.
        salary = std::floor(salary * rnd.Between(1.06, 1.12) / 100) * 100;
        rent = std::floor(rent * 1.05 / 100) * 100;
      }
      // On 90,000 the tax is 18,000 and the EPF share 5,400, which leaves 66,600 for the bank. The
      // balancing line books the gross as income.
      double tax = round2(salary * 0.2), epf = round2(salary * 0.06);
      j.Transaction(d, "Salary");
      j.Posting("Assets:Checking", salary - tax - epf);
      j.Posting("Expenses:Tax", tax);
      j.Posting("Assets:Debt:EPF", epf);
      j.Balance("Income:Salary:Acme");
    }
    if (dom == 3) {
      j.Transaction(d, "Rent");
      j.Posting("Expenses:Rent", rent);
      j.Balance("Assets:Checking");
    }
    if (dom == 5 && loan > 0) {
      // The first month's interest on 4,000,000 is 28,333.33, so 10,166.67 of the 38,500 goes to
      // the loan and 3,989,833.33 remains.
      double interest = round2(loan * 0.085 / 12);
      // The smaller of the two, so the last instalment pays off what is left and the balance stops
      // at zero. The check on loan above then ends the repayments.
      double principal = std::min(loan, round2(emi - interest));
      loan = round2(loan - principal);
      j.Transaction(d, "Home loan EMI");
      j.Posting("Expenses:Interest:Homeloan", interest);
      j.Posting("Liabilities:Homeloan", principal);
      j.Balance("Assets:Checking");
    }
    if (dom == 10) {
      for (Fund& f : funds) {
        // A twelfth of the yearly drift plus a random swing of up to 1.7 times the volatility. For
        // the first fund a month lies between about -6.7% and +8.6%.
        double move = f.drift / 12 + f.volatility * rnd.Between(-1.7, 1.7);
        f.price = round4(f.price * (1 + move));
        // Rounded as it is printed, so the units held agree with the journal. The purchase comes
        // close to the planned sum but rarely matches it, and the balancing line takes up the
        // difference.
        double units = round3(f.sip / f.price);
        f.units += units;
        j.Transaction(d, f.payee + std::string(" SIP"));
        j.Units(f.account, units, f.name, f.price);
        j.Balance("Assets:Checking");
      }
    }
    if (dom == 16 && month == 3) {
      // A reference, so that the sale lowers the units kept for later years. Three monthly
      // purchases come before the first 16 March, so there is something to sell.
      Fund& f = funds[0];
      double units = round3(f.units * 0.15);
      f.units -= units;
      j.Transaction(d, "Redeem " + std::string(f.payee));
      j.Units(f.account, -units, f.name, round4(f.price * 1.01));
      j.Balance("Assets:Checking");
    }
    // The bill is booked before the purchases of the same day, which are added further down and so
    // fall into the next bill.
    if (dom == 25) {
      j.Transaction(d, "Credit card bill");
      j.Posting("Liabilities:CreditCard", round2(card));
      j.Balance("Assets:Checking");
      card = 0;
    }
    // Day 28 exists in every month, so no month goes without its price lines.
    if (dom == 28) {
      if (month % 3 == 0) {
        j.Transaction(d, "Savings account interest");
        j.Posting("Assets:Checking", round2(rnd.Between(1500, 4500)));
        j.Balance("Income:Interest:Savings");
      }
      for (const Fund& f : funds) j.Price(d, f.name, f.price);
    }
    if (dom == 31 && month == 3) {
      j.Transaction(d, "EPF interest");
      // A random 30% to 50% of a year's contributions: on a salary of 90,000 that is 64,800, so
      // 19,440 to 32,400. The salary is still the one from before the April raise.
      j.Posting("Assets:Debt:EPF", round2(salary * 0.06 * 12 * rnd.Between(0.3, 0.5)));
      j.Balance("Income:Interest:EPF");
    }

    for (int i = 0; i < o.perDay; ++i) {
      // A purchase draws its shop, amount, payment method and split in this order, plus the share
      // when it is split, so it uses four or five random numbers.
      const Spend& s = kSpends[rnd.Index(std::size(kSpends))];
      double amount = round2(rnd.Between(s.lo, s.hi));
      bool onCard = rnd.Unit() < 0.6;
      j.Transaction(d, s.payee);
      // One purchase in four is split over two accounts, as receipts often are.
      if (rnd.Unit() < 0.25) {
        double part = round2(amount * rnd.Between(0.2, 0.6));
        // Taking the rest by subtraction makes the two parts add up to the amount: 1,000 with a
        // part of 300 leaves 700.
        j.Posting(s.account, amount - part);
        j.Posting("Expenses:Shopping", part);
      } else {
        j.Posting(s.account, amount);
      }
      // Adds the whole amount, split or not, because the balancing line charges all of it to the
      // card.
      if (onCard) card += amount;
      j.Balance(onCard ? "Liabilities:CreditCard" : "Assets:Checking");
    }
  }
}

// Does not return, which its callers rely on: they carry on as if the argument were valid. Exit
// code 2 marks wrong usage, while a failed write gives 1.
[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "%s\nusage: gen_journal [--years N] [--per-day M] [--start-year Y] [--out FILE]\n",
               why);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop does not read the value
    // as an option of its own.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value for " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--years") {
      o.years = std::atoi(value().c_str());
    } else if (arg == "--per-day") {
      o.perDay = std::atoi(value().c_str());
    } else if (arg == "--start-year") {
      o.startYear = std::atoi(value().c_str());
    } else if (arg == "--out") {
      o.out = value();
    } else {
      usage(("unknown argument " + arg).c_str());
    }
  }
  // atoi gives 0 for text that is not a number, so such a value for --years ends here.
  if (o.years < 1 || o.perDay < 0) usage("years must be at least 1 and per-day not negative");

  Journal j;
  generate(o, j);
  // The text is complete before the file is opened, as "w" empties a file that already exists.
  FILE* f = o.out.empty() ? stdout : std::fopen(o.out.c_str(), "w");
  if (f == nullptr) {
    std::perror(o.out.c_str());
    return 1;
  }
  const std::string& text = j.text();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered output can fail as late as the flush or close, so that result counts too. It stands
  // before ok in the condition so that it runs even after a short write.
  ok = (f == stdout ? std::fflush(f) : std::fclose(f)) == 0 && ok;
  if (!ok) {
    std::perror("write");
    return 1;
  }
  return 0;
}
