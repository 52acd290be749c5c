/*
 * Tests two containers: Generation, which builds a value on first use and keeps it until Reset,
 * and BTree, which holds one item per key in order. The Generation tests use threads and promises
 * to pin down who builds, who waits and what a reset does to a build in progress.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "utils/btree.h"
#include "utils/generation.h"

namespace movra::utils {
namespace {

TEST(Generation, ConcurrentFirstReadersShareOneBuild) {
  Generation<int> gen;
  std::atomic<int> builds{0};
  std::vector<std::thread> readers;
  std::atomic<int> sum{0};
  for (int i = 0; i < 16; ++i)
    readers.emplace_back([&] {
      sum += *gen.Get([&] {
        ++builds;
        // The pause keeps the first build running while the other threads arrive, so they meet a
        // build in progress rather than a finished value.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 7;
      });
    });
  for (auto& t : readers) t.join();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(sum, 16 * 7);
  EXPECT_EQ(*gen.Get([] { return 8; }), 7);
  gen.Reset();
  EXPECT_EQ(*gen.Get([] { return 8; }), 8);
}

TEST(Generation, FailedBuildLeavesTheGenerationUnbuilt) {
  Generation<int> gen;
  // The lambda only throws, so its return type has to be spelled out; it would otherwise be
  // deduced as void.
  EXPECT_THROW(gen.Get([]() -> int { throw std::runtime_error("database is locked"); }),
               std::runtime_error);
  EXPECT_EQ(*gen.Get([] { return 3; }), 3);
}

TEST(Generation, BuildRunningAcrossAResetNeverPublishes) {
  Generation<int> gen;
  // The promises fix the order: Reset runs after the old build has begun, and that build cannot
  // return until release is set.
  std::promise<void> started, release;
  auto stale = std::async(std::launch::async, [&] {
    return *gen.Get([&] {
      started.set_value();
      release.get_future().wait();
      return 1;
    });
  });
  started.get_future().wait();
  gen.Reset();
  // The new generation neither waits for nor receives the old build.
  EXPECT_EQ(*gen.Get([] { return 2; }), 2);
  release.set_value();
  // The old caller still gets its own 1, but the value kept for later readers stays 2.
  EXPECT_EQ(stale.get(), 1);
  EXPECT_EQ(*gen.Get([] { return 3; }), 2);
}

struct Item {
  int key;
  int value;
  // Only the key takes part in the order, so an item with an equal key replaces the one held: {5,
  // 51} displaces {5, 50}.
  bool Less(const Item& o) const { return key < o.key; }
};

TEST(BTree, OnePerKeyAndLookupsFromBelow) {
  auto tree = BTree<Item>::FromItems({{5, 50}, {1, 10}, {10, 100}, {5, 51}});
  tree.ReplaceOrInsert({7, 70});
  tree.ReplaceOrInsert({1, 11});
  ASSERT_EQ(tree.Len(), 4u);
  struct Case {
    int pivot;
    int value;  // 0: the empty item
  } cases[] = {{0, 0}, {1, 11}, {4, 11}, {5, 51}, {6, 51}, {7, 70}, {10, 100}, {99, 100}};
  // The lookup finds the greatest key not above the pivot: 4 falls back to key 1, and 0 has
  // nothing below it, so a default item comes back.
  for (const auto& c : cases)
    EXPECT_EQ(BTreeDescendFirstLessOrEqual(tree, Item{c.pivot, 0}).value, c.value) << c.pivot;
  auto slice = BTreeToSlice(tree);
  ASSERT_EQ(slice.size(), 4u);
  // The slice runs from the greatest key to the least.
  EXPECT_EQ(slice.front().key, 10);
  EXPECT_EQ(slice.back().key, 1);
  EXPECT_TRUE(BTreeToSlice(BTree<Item>()).empty());
}

}  // namespace
}  // namespace movra::utils
