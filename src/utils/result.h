// A value or an error text: what functions that meet the outside world
// (fetchers, child processes) hand back to their callers.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace movra {

template <class T>
struct Result {
  T value{};
  std::optional<std::string> error;

  static Result Ok(T v) { return Result{std::move(v), std::nullopt}; }
  static Result Fail(std::string e) { return Result{T{}, std::move(e)}; }
  bool ok() const { return !error.has_value(); }
};

}  // namespace movra
