#pragma once

// The engine's log routines. Every line is "%s %s": the level letter ("E" or "I") and the
// printf-formatted message. Lines go to standard error, one write per line, so lines from
// different threads never interleave. There is no level filtering and no log file.

#include <cstdarg>
#include <functional>
#include <string>

namespace zr {

void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting into a new text; grows its buffer past 100 characters as needed.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list values);

// Writes one finished line (without its newline) to the log destination.
void writeLogLine(const std::string& line);

// Where lines go. The default writes to standard error; tests install a sink to read the lines.
// Returns the previous sink.
using LogSink = std::function<void(const std::string& line)>;
LogSink setLogSink(LogSink sink);

}  // namespace zr
