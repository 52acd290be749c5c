// Collects the log entries written during a scope instead of showing them.
#pragma once

#include <string>

#include "log/log.h"

namespace movra::testing {

class CapturedLog {
 public:
  CapturedLog() { log::SetSinkForTesting(&text_); }
  ~CapturedLog() { log::SetSinkForTesting(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace movra::testing
