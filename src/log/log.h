// The process-wide logger in movra's house format: one line per entry on
// standard error, the level cut to four letters in its ANSI colour, the
// message padded to 44 characters. No timestamps; nothing below info.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace movra::log {

enum class Level { Debug, Info, Warn, Error, Fatal };

// Formats one entry exactly as it is written, line break included.
std::string Format(Level level, std::string_view message);

void Write(Level level, std::string_view message);
void Info(std::string_view message);
void Warn(std::string_view message);
void Error(std::string_view message);

// Writes the fatal entry for a message (used by the command line just before
// it ends the process).
void WriteFatal(std::string_view message);

// Names of commodities and schemes are set in bold inside messages.
std::string Bold(std::string_view text);

// Redirects entries to another stream (tests); nullptr restores stderr.
void SetSinkForTesting(std::string* sink);

}  // namespace movra::log
