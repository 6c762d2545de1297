#pragma once

// A worker process of a batch: `tessel --batch-worker FD PARENT`, a hidden mode the batch starts
// (BatchProcesses), never the user. It reads its work from the socket FD (BatchFrames) and runs
// each file as a lone file of an in-process batch (runBatch: load, filters, a streamed save) on
// its own headless context and render queue, made once for all its files. Being a process of
// its own, a file that crashes it takes down only itself: the batch fails that file and goes on.
//
// It ends when the batch closes the socket, and with TERM when the batch process ends first
// (so that its own save interrupts remove what it was writing).

namespace cli {

inline constexpr const char* kBatchWorkerFlag = "--batch-worker";
// The descriptor the batch hands the socket over on.
inline constexpr int kBatchWorkerFd = 3;

// Called by the program's entry: batches of this process may start their workers from this very
// program (/proc/self/exe). Without it (a command run inside a test program) a batch stays in
// its process.
void enableBatchProcesses();
// The program workers are started from; empty unless enabled.
const char* batchWorkerProgram();

// The worker mode's entry with the program's arguments; its exit status.
int runBatchWorker(int argc, char** argv);

}  // namespace cli
