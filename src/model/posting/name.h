// Name: the text of a posting's payee, account, commodity or note, shared by
// every copy. A journal repeats a few thousand names over millions of
// postings; each distinct name is held once (8 bytes in the posting), and a
// name is freed with the last posting that holds it, so a long-running
// server keeps no name of a journal it no longer has. Reads as a
// `const std::string&`; immutable, so copies on several threads are safe.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace movra::model::posting {

class Name {
 public:
  using size_type = std::string::size_type;
  using const_iterator = std::string::const_iterator;
  static constexpr size_type npos = std::string::npos;

  Name() noexcept = default;
  Name(std::string text);
  Name(std::string_view text) : Name(std::string(text)) {}
  Name(const char* text) : Name(text ? std::string(text) : std::string()) {}
  Name(const Name& other) noexcept : block_(other.block_) {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Name(Name&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  Name& operator=(const Name& other) noexcept {
    Name copy(other);
    std::swap(block_, copy.block_);
    return *this;
  }
  Name& operator=(Name&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  Name& operator=(std::string text) { return *this = Name(std::move(text)); }
  Name& operator=(std::string_view text) { return *this = Name(text); }
  Name& operator=(const char* text) { return *this = Name(text); }
  ~Name() { release(); }

  const std::string& str() const noexcept { return block_ ? block_->text : none(); }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  // True when both hold the same shared text (equal texts need not).
  bool SameAs(const Name& other) const noexcept { return block_ == other.block_; }

  size_type size() const noexcept { return str().size(); }
  size_type length() const noexcept { return str().size(); }
  bool empty() const noexcept { return str().empty(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const_iterator begin() const noexcept { return str().begin(); }
  const_iterator end() const noexcept { return str().end(); }
  char operator[](size_type i) const noexcept { return str()[i]; }
  char front() const noexcept { return str().front(); }
  char back() const noexcept { return str().back(); }
  std::string substr(size_type pos = 0, size_type n = npos) const { return str().substr(pos, n); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  size_type find(std::string_view s, size_type pos = 0) const noexcept {
    return view().find(s, pos);
  }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  size_type rfind(std::string_view s, size_type pos = npos) const noexcept {
    return view().rfind(s, pos);
  }
  size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
  int compare(std::string_view s) const noexcept { return view().compare(s); }

  friend bool operator==(const Name& a, const Name& b) noexcept {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const Name& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Name& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const Name& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Name& a, const Name& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const Name& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const Name& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const Name& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  friend std::string operator+(const Name& a, std::string_view b) { return concat(a.view(), b); }
  friend std::string operator+(const Name& a, const std::string& b) { return concat(a.view(), b); }
  friend std::string operator+(const Name& a, const char* b) { return concat(a.view(), b); }
  friend std::string operator+(const Name& a, char b) { return concat(a.view(), {&b, 1}); }
  friend std::string operator+(const Name& a, const Name& b) { return concat(a.view(), b.view()); }
  friend std::string operator+(std::string_view a, const Name& b) { return concat(a, b.view()); }
  friend std::string operator+(const std::string& a, const Name& b) { return concat(a, b.view()); }
  friend std::string operator+(std::string&& a, const Name& b) {
    return std::move(a.append(b.str()));
  }
  friend std::string operator+(const char* a, const Name& b) { return concat(a, b.view()); }
  friend std::string operator+(char a, const Name& b) { return concat({&a, 1}, b.view()); }
  friend std::string& operator+=(std::string& a, const Name& b) { return a.append(b.str()); }
  friend std::ostream& operator<<(std::ostream& out, const Name& n) { return out << n.str(); }

 private:
  struct Block {
    std::atomic<uint32_t> refs{1};
    std::string text;
  };
  std::string_view view() const noexcept { return str(); }
  static const std::string& none() noexcept;
  static std::string concat(std::string_view a, std::string_view b);
  void release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }
  Block* block_ = nullptr;
};

// Hands out one Name per distinct text while a batch of postings is made,
// so that their copies of a name share it. Not for use on several threads
// at once.
class Names {
 public:
  Name Of(std::string_view text);

 private:
  std::unordered_map<std::string_view, Name> known_;
};

}  // namespace movra::model::posting

template <>
struct std::hash<movra::model::posting::Name> {
  size_t operator()(const movra::model::posting::Name& n) const noexcept {
    return std::hash<std::string_view>()(n);
  }
};
