/*
 * Formats log messages and hands each finished line to the installed sink, or to standard error
 * when there is none. logError and logInfo share logLevel, which adds the letter and passes the
 * line to writeLogLine. The sink is shared state guarded by a mutex.
 */
#include "base/ZrLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace zr {
namespace {

// A function-local static is built on first use, so logging works during static initialisation
// too.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

void logLevel(const char* letter, const char* format, va_list values) {
    char* message = nullptr;
    // A message that cannot be formatted is dropped.
    if (vasprintf(&message, format, values) < 0 || message == nullptr) return;
    writeLogLine(formatText("%s %s", letter, message));
    free(message);
}

}  // namespace

void writeLogLine(const std::string& line) {
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        // Copied so that it is called without the lock; a sink may then log or replace itself
        // without deadlock.
        sink = currentSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    std::string withNewline = line + "\n";
    // One write call per line keeps concurrent lines whole.
    ssize_t ignored = ::write(STDERR_FILENO, withNewline.data(), withNewline.size());
    (void)ignored;
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void logError(const char* format, ...) {
    va_list values;
    va_start(values, format);
    logLevel("E", format, values);
    va_end(values);
}

void logInfo(const char* format, ...) {
    va_list values;
    va_start(values, format);
    logLevel("I", format, values);
    va_end(values);
}

std::string formatTextV(const char* format, va_list values) {
    // Room for 99 characters and the terminator: a text of 100 needs a second pass with 101 bytes.
    std::string text(100, '\0');
    for (;;) {
        va_list attempt;
        // vsnprintf uses up its list, so each pass gets a fresh copy.
        va_copy(attempt, values);
        int needed = vsnprintf(text.data(), text.size(), format, attempt);
        va_end(attempt);
        if (needed < 0) {
            text.resize(text.size() * 2);
        } else if (static_cast<size_t>(needed) >= text.size()) {
            text.resize(static_cast<size_t>(needed) + 1);
        } else {
            text.resize(static_cast<size_t>(needed));
            return text;
        }
    }
}

std::string formatText(const char* format, ...) {
    va_list values;
    va_start(values, format);
    std::string text = formatTextV(format, values);
    va_end(values);
    return text;
}

}  // namespace zr
