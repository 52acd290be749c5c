/*
 * Checks that Name behaves like the text it holds and that its copies share that text correctly.
 * Names hands out one shared text for equal strings; == compares characters, while SameAs tells
 * whether two values share their text. The later tests drop the batch, the originals and copies on
 * several threads, and then read what is left.
 */
#include "model/posting/name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace movra::model::posting {
namespace {

TEST(Name, ReadsAndComparesAsItsText) {
  struct Case {
    Name name;
    std::string text;
  };
  // Covers the ways to build a name, including three empty ones' shared expectations and a text
  // with a null character inside, which needs its length given because a plain C string would end
  // there.
  const std::vector<Case> cases = {
      {Name(), ""},
      {Name(""), ""},
      {Name("Assets:Checking"), "Assets:Checking"},
      {Name(std::string("Expenses:Food:Groceries and Household")),
       "Expenses:Food:Groceries and Household"},
      {Name(std::string_view("x\0y", 3)), std::string("x\0y", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.name.str(), c.text);
    EXPECT_EQ(c.name.size(), c.text.size());
    EXPECT_EQ(c.name.empty(), c.text.empty());
    EXPECT_TRUE(c.name == c.text);
    EXPECT_TRUE(c.name == std::string_view(c.text));
    EXPECT_TRUE(c.name == Name(c.text));
    EXPECT_FALSE(c.name == c.text + "!");
    // A text that is the beginning of another orders before it, as with strings.
    EXPECT_TRUE(c.name < c.text + "!");
    EXPECT_TRUE(Name(c.text + "!") > c.name);
    // Equal hashes for a name and its text let either be used to look up the other in a hashed
    // container.
    EXPECT_EQ(std::hash<Name>()(c.name), std::hash<std::string_view>()(c.text));
    EXPECT_EQ(c.name + ":x", c.text + ":x");
    EXPECT_EQ("x:" + c.name, "x:" + c.text);
  }
  // The empty name is "" wherever it is read, not a null text.
  Name none;
  EXPECT_STREQ(none.c_str(), "");
  EXPECT_EQ(Name(static_cast<const char*>(nullptr)), "");
}

TEST(Name, OrdersAndLooksUpLikeStrings) {
  Name a("Assets:Bank"), b("Assets:Bank:Savings"), c("Income");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_TRUE(b.starts_with(a.str()));
  // a has 11 characters, so skipping 12 also drops the colon and leaves "Savings".
  EXPECT_EQ(b.substr(a.size() + 1), "Savings");
  EXPECT_EQ(b.find(':'), 6u);
  EXPECT_EQ(b.rfind(':'), 11u);
  std::map<std::string, int> byText{{"Assets:Bank", 1}};
  EXPECT_EQ(byText[a], 1);
  EXPECT_EQ(byText.count(c), 0u);
}

TEST(Name, OneBatchSharesEachText) {
  Names names;
  Name first = names.Of("Expenses:Food:Groceries and Household");
  Name again = names.Of(std::string("Expenses:Food:Groceries and Household"));
  Name other = names.Of("Expenses:Rent");
  EXPECT_TRUE(first.SameAs(again));
  EXPECT_FALSE(first.SameAs(other));
  EXPECT_TRUE(names.Of("").SameAs(Name()));
  // Texts made apart are equal without being shared.
  Name apart("Expenses:Rent");
  EXPECT_FALSE(apart.SameAs(other));
  EXPECT_EQ(apart, other);
}

TEST(Name, OutlivesTheBatchAndItsOtherCopies) {
  Name kept;
  {
    Names names;
    Name a = names.Of("Liabilities:Loan:Home");
    kept = a;
    Name moved = std::move(a);
    // A name that was moved from must be empty, which is more than std::string promises.
    EXPECT_TRUE(a.empty());
    EXPECT_TRUE(moved.SameAs(kept));
  }
  EXPECT_EQ(kept, "Liabilities:Loan:Home");
  kept = "Income:Salary";
  EXPECT_EQ(kept, "Income:Salary");
}

// Copies made and dropped on several threads at once: the text stays until
// the last of them is gone (the sanitizer build sees a count that is off).
TEST(Name, CopiesOnSeveralThreads) {
  std::vector<Name> shared;
  Names names;
  for (int i = 0; i < 8; ++i)
    shared.push_back(names.Of("Assets:Equity:Fund number " + std::to_string(i)));
  std::vector<std::thread> threads;
  // All six lists exist before any thread starts, since each thread holds a reference to its own
  // and growing the outer vector would invalidate it.
  std::vector<std::vector<Name>> copies(6);
  for (auto& mine : copies)
    threads.emplace_back([&shared, &mine] {
      for (int round = 0; round < 2000; ++round) {
        for (const Name& n : shared) mine.push_back(n);
        // At 65 copies the oldest 32 go, so each thread drops copies while the others are still
        // making them.
        if (mine.size() > 64) mine.erase(mine.begin(), mine.begin() + 32);
      }
    });
  for (auto& t : threads) t.join();
  // Safe to clear only after the joins, as the threads read this list.
  shared.clear();
  for (const auto& mine : copies)
    for (const Name& n : mine) EXPECT_TRUE(n.starts_with("Assets:Equity:Fund number "));
}

}  // namespace
}  // namespace movra::model::posting
