// A value or the error that kept it from being made: what functions that
// meet the outside world (fetchers, files, the terminal) hand back to their
// callers, which decide whether to go on or to throw the error.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "utils/error.h"

namespace movra {

template <class T>
struct Result {
  T value{};
  std::optional<Error> error;

  static Result Ok(T v) { return Result{std::move(v), std::nullopt}; }
  // The fetchers' failures are the services' unless a code says otherwise.
  static Result Fail(const std::string& message, ErrorCode code = ErrorCode::ExternalService) {
    return Result{T{}, Error(code, message)};
  }
  bool ok() const { return !error.has_value(); }
  // The error's message; empty for a value.
  std::string message() const { return error ? std::string(error->what()) : std::string(); }
};

}  // namespace movra
