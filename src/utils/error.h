// The one error type of the program: what kind of failure it is and a
// message a user can act on. It travels in a Result or is thrown, as
// utils/result.h tells; the command line writes it as a fatal entry and exits
// with status 1, the server answers it with the HTTP status its code maps to
// (http/reply).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace movra {

enum class ErrorCode {
  NotFound,         // a named thing (file, record) does not exist
  InvalidInput,     // a request, configuration or journal the program refuses
  IO,               // the file system or the database failed
  ExternalProgram,  // ledger or hledger could not run or failed
  ExternalService,  // a market-data service failed, or its data is missing
  Busy,             // too much of the same work runs already; try again shortly
};

class Error : public std::runtime_error {
 public:
  Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

// In a catch block: the message of the exception being handled.
inline std::string CurrentMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
  }
}

}  // namespace movra
