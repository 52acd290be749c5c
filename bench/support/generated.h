// Pieces the benchmarks share to build their generated journals: a throwaway
// SQLite file, the span of days a journal covers, daily fund prices as a
// random walk, and postings numbered by transaction.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/value.h"
#include "model/posting/posting.h"
#include "model/price/price.h"
#include "utils/time.h"

namespace movra::bench {

// A fresh directory under the system's temporary one with "movra.db" opened
// in it; both go when this does.
class TempDatabase {
 public:
  TempDatabase();
  ~TempDatabase();
  TempDatabase(const TempDatabase&) = delete;
  TempDatabase& operator=(const TempDatabase&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  db::DB db;

 private:
  std::filesystem::path dir_;
};

// From the first of this month `years` years ago until now.
struct Span {
  Time start;
  int days = 0;
};
Span YearsToNow(int years);

double Uniform(std::mt19937& rng, double lo, double hi);

// `count` days picked at random within `days`, in order, so that sales
// follow the purchases they reduce.
std::vector<int> SortedDays(std::mt19937& rng, size_t count, int days);

// One mutual fund's daily prices over the span: a walk from a start between
// 10 and 100 that drifts slightly upward.
std::vector<Price> FundPrices(std::mt19937& rng, const Span& span, const std::string& code,
                              const std::string& name);

// Postings of one transaction after another; Next() starts a transaction.
struct PostingLog {
  std::vector<Posting> all;
  int tx = 0;

  void Next() { ++tx; }
  void Add(const Time& date, std::string account, std::string commodity, double quantity,
           double amount, std::string payee);
};

}  // namespace movra::bench
