#pragma once

// What the library benchmark reads off the running window (Trace.h lines; nothing without
// TESSEL_TRACE): the library grid, the list view whose accessible name is the "a11y_grid" text,
// watched from outside the screens that own it.
//
// Topic "library":
//   grid rows <N>            the grid's row count changed (at most one line per 50 ms; the line
//                            carries the time of the last change it reports)
//   grid full <N>            the first paint in which every cell on screen had its thumbnail
//   library signals <names>  at the start: which of the two below the library has
//   library loaded           the library's `loaded` signal: its first list of photos
//   library scanned <N>      its `scanProgress` signal with done == total: a reconcile read the
//                            headers of all N photos it had to read
// Topic "scroll" (after "grid full"; TESSEL_TRACE_SCROLL=<points per frame>,<frames>, default
// 40,600): the grid scrolls itself one step per 16 ms frame, away from the end it starts at,
// each step set on the scroll bar and painted at once, as a wheel held down would; a frame's
// time runs from when it could start (its tick's due time, or the previous frame's end when
// that was later) to the end of its paint, so that a stall of the GUI thread between frames
// counts against the frame it delays.
//   scroll frames <n> p50 <ms> p95 <ms> max <ms>
//
//   installGridProbe(&window.library());   // once, after the window is shown

class QObject;

// library: the photo library whose signals to trace, or null.
void installGridProbe(QObject* library);
