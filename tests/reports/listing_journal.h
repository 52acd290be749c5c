// The journal of the listing tests: transactions whose postings fall on
// different dates and in other zones, equal amounts on one day (the order
// falls back to ID), IDs that order otherwise as bytes than as numbers, text
// that needs escaping, and a fund valued at its fetched price.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "model/posting/posting.h"
#include "utils/time.h"

namespace movra::testing {

inline std::vector<Posting> ListingJournal() {
  const char* accounts[] = {"Assets:Checking", "assets:equity:NIFTY", "Expenses:Food",
                            "Income:Salary", "Liabilities:Card"};
  const char* payees[] = {"Cafe", "Caf\xc3\xa9 \"quoted\"", "Rent\n", "Acme"};
  std::mt19937 rng(11);
  std::vector<Posting> postings;
  for (int t = 0; t < 400; ++t) {
    Time date = Time::Date(2022, 1, 1).AddDate(0, 0, int(rng() % 90));
    int legs = 2 + int(rng() % 3);
    for (int k = 0; k < legs; ++k) {
      Posting p;
      p.TransactionID = std::to_string(rng() % 300);  // some IDs shared by distant postings
      p.Date = k == 2 ? date.AddDate(0, 0, 1) : date;
      if (k == 3) p.Date = date.Add(-std::chrono::minutes(330)).InZone(330);
      p.Payee = payees[rng() % 4];
      p.Account = accounts[rng() % 5];
      bool fund = p.Account[7] == 'e';
      p.Commodity = fund ? "NIFTY" : "INR";
      p.Amount = double(int(rng() % 5) - 2) * 10;
      p.Quantity = fund ? p.Amount / 10 : p.Amount;
      postings.push_back(p);
    }
  }
  return postings;
}

}  // namespace movra::testing
