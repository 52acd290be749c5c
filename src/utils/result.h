// How movra's functions report a failure.
//
// A function that can fail in a way its caller is expected to handle (a name
// refused, a file missing, a service that answered badly, a terminal that
// closed) returns Result<T>: the value, or the Error (utils/error.h) with its
// message and kind. A Result cannot be dropped unread ([[nodiscard]]); a
// caller that only passes the failure on writes MOVRA_TRY(expr) or
// MOVRA_ASSIGN_OR_RETURN(name, expr), and one that adds to the message
// MOVRA_ASSIGN_OR_RETURN_WITH(name, expr, wrap).
//
// A failure that nothing between the fault and the outermost caller can act
// on (the database, the accounting program over the whole journal, a broken
// configuration) is thrown as movra::Error. It is caught only at the edges:
// the command line's top (a fatal entry, exit status 1), a request's handler
// (its status, 500 for the rest), a thread's top (logged). Elsewhere a catch
// either converts a library's exception into a Result where that library is
// called, or handles the failure and logs it with the same text; none is
// empty.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "utils/error.h"

namespace movra {

template <class T>
struct [[nodiscard]] Result {
  T value{};
  std::optional<Error> error;

  Result() = default;
  Result(T v) : value(std::move(v)) {}
  Result(Error e) : error(std::move(e)) {}
  // A value that stands despite the error (what a function that does part of
  // its work before failing documents it hands back).
  Result(T v, std::optional<Error> e) : value(std::move(v)), error(std::move(e)) {}

  static Result Ok(T v) { return Result(std::move(v)); }
  // The fetchers' failures are the services' unless a code says otherwise.
  static Result Fail(const std::string& message, ErrorCode code = ErrorCode::ExternalService) {
    return Result(Error(code, message));
  }
  bool ok() const { return !error.has_value(); }
  // The error's message; empty for a value.
  std::string message() const { return error ? std::string(error->what()) : std::string(); }
};

// What a function that can fail without a value to hand back returns.
struct Done {};
using Status = Result<Done>;
inline Status OK() { return Status(Done{}); }

}  // namespace movra

#define MOVRA_CONCAT_INNER(a, b) a##b
#define MOVRA_CONCAT(a, b) MOVRA_CONCAT_INNER(a, b)

// Returns the error of the Result expr, if it holds one, from the calling
// function (whose own Result is made from that Error).
#define MOVRA_TRY(expr)                                                    \
  do {                                                                     \
    auto movra_try_result = (expr);                                        \
    if (!movra_try_result.ok()) return std::move(*movra_try_result.error); \
  } while (false)

// Declares or assigns lhs from the value of the Result expr, or returns its
// error from the calling function: MOVRA_ASSIGN_OR_RETURN(auto text, read(p)).
#define MOVRA_ASSIGN_OR_RETURN(lhs, expr) \
  MOVRA_ASSIGN_OR_RETURN_IMPL(MOVRA_CONCAT(movra_result_, __LINE__), lhs, expr)
#define MOVRA_ASSIGN_OR_RETURN_IMPL(result, lhs, expr) \
  auto result = (expr);                                \
  if (!result.ok()) return std::move(*result.error);   \
  lhs = std::move(result.value)

// The same, returning wrap(message) on an error instead: for a caller that
// tells what it was doing, MOVRA_ASSIGN_OR_RETURN_WITH(auto v, read(p), inContext).
#define MOVRA_ASSIGN_OR_RETURN_WITH(lhs, expr, wrap) \
  MOVRA_ASSIGN_OR_RETURN_WITH_IMPL(MOVRA_CONCAT(movra_result_, __LINE__), lhs, expr, wrap)
#define MOVRA_ASSIGN_OR_RETURN_WITH_IMPL(result, lhs, expr, wrap) \
  auto result = (expr);                                           \
  if (!result.ok()) return wrap(result.message());                \
  lhs = std::move(result.value)
