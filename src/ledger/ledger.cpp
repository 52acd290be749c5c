#include "ledger/ledger.h"

#include <charconv>

#include "config/config.h"
#include "ledger/backends.h"
#include "log/log.h"
#include "utils/error.h"

namespace movra::ledger {

std::unique_ptr<Ledger> Cli(const config::Config& config) {
  if (config.String("ledger_cli") == "hledger")
    return std::make_unique<HLedgerCLI>(config.DefaultCurrency());
  return std::make_unique<LedgerCLI>();
}

bool WriteJSON(json::Writer& w, const LedgerFileError& e) {
  return w.StartObject() && json::Key(w, "line_from") && w.Uint64(e.LineFrom) &&
         json::Key(w, "line_to") && w.Uint64(e.LineTo) && json::Key(w, "error") &&
         json::String(w, e.Error) && json::Key(w, "message") && json::String(w, e.Message) &&
         w.EndObject();
}

bool WriteJSON(json::Writer& w, const std::vector<LedgerFileError>& errors) {
  if (!w.StartArray()) return false;
  for (const auto& e : errors)
    if (!WriteJSON(w, e)) return false;
  return w.EndArray();
}

process::Result RunProgram(const std::string& name, const std::vector<std::string>& args) {
  process::Result run = process::Run(name, args);
  if (run.startError) throw movra::Error(ErrorCode::ExternalProgram, *run.startError);
  return run;
}

std::string FailureText(const process::Result& run) {
  return run.err.empty() ? run.StatusText() : run.err;
}

uint64_t ReadLineNumber(std::string_view digits) {
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return n;
}

}  // namespace movra::ledger
