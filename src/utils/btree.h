// An ordered collection of records with at most one item per position:
// items that order neither before nor after each other are equivalent, and a
// later insert replaces the earlier one. Kept as a sorted vector, so lookups
// are a binary search over contiguous memory. By default items order by
// their own Less member (as Price does, by date).
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace movra::utils {

struct ByLessMember {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return a.Less(b);
  }
};

template <class T, class Less = ByLessMember>
class BTree {
 public:
  BTree() = default;

  // Builds from items in insertion order, in O(n log n): of equivalent items
  // the last one stays.
  static BTree FromItems(std::vector<T> items) {
    BTree tree;
    std::stable_sort(items.begin(), items.end(), Less());
    for (auto& item : items) {
      if (!tree.items_.empty() && !Less()(tree.items_.back(), item))
        tree.items_.back() = std::move(item);
      else
        tree.items_.push_back(std::move(item));
    }
    return tree;
  }

  void ReplaceOrInsert(T item) {
    auto it = std::lower_bound(items_.begin(), items_.end(), item, Less());
    if (it != items_.end() && !Less()(item, *it))
      *it = std::move(item);
    else
      items_.insert(it, std::move(item));
  }

  size_t Len() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // All items, least first.
  const std::vector<T>& Ascending() const { return items_; }

  // The greatest item that does not order after pivot, nullptr when none.
  const T* DescendFirstLessOrEqual(const T& pivot) const {
    auto it = std::upper_bound(items_.begin(), items_.end(), pivot, Less());
    if (it == items_.begin()) return nullptr;
    return &*std::prev(it);
  }

 private:
  std::vector<T> items_;
};

// The greatest item that does not order after pivot (an item equivalent to
// the pivot counts), or the empty item when there is none.
template <class T, class Less>
T BTreeDescendFirstLessOrEqual(const BTree<T, Less>& tree, const T& pivot) {
  const T* found = tree.DescendFirstLessOrEqual(pivot);
  return found ? *found : T{};
}

// All items, greatest first.
template <class T, class Less>
std::vector<T> BTreeToSlice(const BTree<T, Less>& tree) {
  return std::vector<T>(tree.Ascending().rbegin(), tree.Ascending().rend());
}

}  // namespace movra::utils
