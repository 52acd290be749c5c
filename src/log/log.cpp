/*
 * Turns a level and a message into one coloured line and sends it to standard error or to a string
 * set as sink. The level helpers go through Write, which drops entries below Info, formats outside
 * the lock and then holds g_mutex while it picks the target and writes.
 */
#include "log/log.h"

#include <cstdio>
#include <mutex>

namespace movra::log {
namespace {

std::mutex g_mutex;
// Guarded by g_mutex and not owned: the string must outlive its use as sink.
std::string* g_sink = nullptr;

// Number of code points in a UTF-8 text: padding counts characters, not bytes.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte character
  // counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string Format(Level level, std::string_view message) {
  const char* name = "INFO";
  int colour = 36;
  switch (level) {
    case Level::Debug:
      name = "DEBU";
      colour = 37;
      break;
    case Level::Info:
      name = "INFO";
      colour = 36;
      break;
    case Level::Warn:
      name = "WARN";
      colour = 33;
      break;
    case Level::Error:
      name = "ERRO";
      colour = 31;
      break;
    case Level::Fatal:
      name = "FATA";
      colour = 31;
      break;
  }
  std::string line = "\x1b[" + std::to_string(colour) + "m" + name + "\x1b[0m ";
  line += message;
  // Escape codes count too: Bold("AB") measures 10, so 34 spaces follow.
  for (size_t n = codePoints(message); n < 44; ++n) line += ' ';
  line += " \n";
  return line;
}

void Write(Level level, std::string_view message) {
  if (level < Level::Info) return;
  std::string line = Format(level, message);
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    *g_sink += line;
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Info(std::string_view message) { Write(Level::Info, message); }
void Warn(std::string_view message) { Write(Level::Warn, message); }
void Error(std::string_view message) { Write(Level::Error, message); }
void WriteFatal(std::string_view message) { Write(Level::Fatal, message); }

std::string Bold(std::string_view text) { return "\x1b[1m" + std::string(text) + "\x1b[0m"; }

void SetSinkForTesting(std::string* sink) {
  std::lock_guard lock(g_mutex);
  g_sink = sink;
}

}  // namespace movra::log
