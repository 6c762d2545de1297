#pragma once

// Timing lines for the benchmarks that drive the whole program from outside: written on standard
// error only when the environment variable TESSEL_TRACE names their topic (comma-separated,
// e.g. TESSEL_TRACE=library,scroll); without it a trace call costs one flag test. A line reads
//
//   tessel-trace <ms since the process started> <CLOCK_MONOTONIC ms> <topic> <text>
//
// The monotonic time is the clock a driver reads itself, so that it can time from before it
// started the process; the first figure is for a reader by eye (the kernel's start time, in
// 10 ms steps).
//
//   if (traceEnabled("library")) trace("library", QString("grid rows %1").arg(rows));

#include <string_view>

class QString;

bool traceEnabled(std::string_view topic);

// Writes the line now, or with atMonotonicMs the time an event happened (a line written later).
void trace(std::string_view topic, const QString& text, double atMonotonicMs = -1);

// CLOCK_MONOTONIC in milliseconds.
double traceClockMs();
