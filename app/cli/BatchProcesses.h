#pragma once

// A batch spread over worker processes (BatchWorker), each with its own headless context and
// render queue, so that as many files render at once as the processors and the memory budget
// allow, each on a context no other file shares, and so that a file that crashes its process
// takes only itself down. This process only hands out the files and reports them:
//
//   batch:    admit the next file against the memory budget, send it to an idle worker (one
//             is started when none is idle, up to the worker count), report what comes back
//   worker:   load, filters, render, a streamed save; one file at a time
//
// Files go out largest first: a large file handed out last would keep the batch waiting for it
// alone after every other worker is done (the outputs and the summary do not depend on the
// order). The memory budget is the in-process batch's (kBatchMemoryBudget, counted by
// zrLoadMemoryBytes): a file waits until the files at work leave room for it, and a file larger
// than the whole budget runs alone, so the decoder refuses it with its reason when its decode
// is over the limit. A worker that ends without answering (a crash on a hostile
// file) fails the file it had with the way it ended; its save temporaries are removed, another
// worker takes the next file, and the batch goes on.

#include <string>
#include <vector>

#include "app/cli/BatchApply.h"

namespace cli {

struct WorkerPlan {
    // The program to start in worker mode.
    std::string program;
    // At most this many workers run at once (at least 1).
    size_t workers = 1;
    // Set in each worker's environment when the user has not set it: llvmpipe's rasteriser
    // threads, the processors left to each worker (0: in the worker's render thread).
    int rasterThreads = 0;
    // Where the outputs go: the workers watch them for interrupted saves.
    std::vector<std::string> outputFolders;
};

// Runs the batch on worker processes; one outcome per file, in input order.
std::vector<FileOutcome> runBatchInProcesses(const std::vector<BatchFile>& files, const BatchSettings& settings,
                                             const WorkerPlan& plan, const FileDone& fileDone,
                                             const StrayLine& strayLine);

// How many workers can be at work at once: `workers`, fewer when the first files handed out
// (largestFirst) are so large that the memory budget admits fewer of them together
// (twelve-megapixel photos: seven), at least 1. What the processors left over are given to
// (rasteriser threads) follows from it.
size_t workersWithinBudget(const std::vector<BatchFile>& files, int maxSide, size_t workers);

// The order the files are handed out in: the largest file first, files of one size in input
// order, and one that cannot be read as a regular file last (it fails at once).
std::vector<size_t> largestFirst(const std::vector<BatchFile>& files);

// The fewest workers that go over the files in as few rounds as `workers` do, at least 1: 20
// files take two rounds on 15 workers and on 10 alike, and on 10 the second round is as full as
// the first, while each worker has more of the processors for its rasteriser.
size_t workersForEvenRounds(size_t files, size_t workers);

// The reason a file fails with when its worker ended by wait status `status` before answering.
std::string workerEndReason(int status);

}  // namespace cli
