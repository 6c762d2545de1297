#pragma once

// How the `tessel` program ends once a command has returned.
//
// Every output is written, synced, closed and renamed before a command returns, and every
// worker thread is joined; what is left is teardown nobody waits for but the user: the GPU
// context's textures and programs, llvmpipe's threads, the photo-sized buffers and the
// libraries' own exit handlers. On llvmpipe releasing the renderer alone takes about 60 ms,
// a tenth of a light edit. So the program's entry asks the commands to leave all of that to
// the process's end, and then ends the process directly.
//
// Commands run in-process (the tests) never ask for it and tear everything down as before; so
// do sanitizer builds, whose leak check needs the whole teardown to have run.

namespace cli {

// Called by the program's entry before it runs a command: the commands then leave the GPU
// context and what they hold on it to endProcess.
void leaveTeardownToProcessEnd();
bool teardownLeftToProcessEnd();

// Flushes standard output and error and ends the process with status, without running the
// destructors of statics or exit handlers when leaveTeardownToProcessEnd was called; otherwise
// an ordinary exit.
[[noreturn]] void endProcess(int status);

}  // namespace cli
