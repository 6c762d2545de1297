#pragma once

// The messages between a batch and its worker processes (BatchProcesses, BatchWorker), over one
// stream socket. Every message is a frame: its length as 4 bytes little-endian, then that many
// bytes, the first of them the message's kind. Texts and paths inside go as a 4-byte length and
// their bytes, so that a name with a newline or bytes that are not UTF-8 passes whole.
//
//   batch  -> worker   Setup   the filters, the encode options, --verify, the editing size cap
//                              and the output folders (once, first)
//                      File    index, input path, output path (one at a time, when idle)
//   worker -> batch    Done    index, ok, reason, --verify report, the file's engine lines
//                      Line    an engine line that belongs to no file
//
// The batch closing its end is the end of the work; the worker then ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/BatchApply.h"

namespace cli {

enum class FrameKind : uint8_t { Setup = 'S', File = 'F', Done = 'D', Line = 'L' };

// Larger frames are refused: no message of a batch comes near it.
inline constexpr uint32_t kMaxFrameBytes = 64u << 20;

struct WorkerSetup {
    BatchSettings settings;
    std::vector<std::string> outputFolders;
};

struct FileDoneFrame {
    uint64_t index = 0;
    FileOutcome outcome;
};

// Whole frames, length included.
std::string setupFrame(const WorkerSetup& setup);
std::string fileFrame(uint64_t index, const BatchFile& file);
std::string doneFrame(uint64_t index, const FileOutcome& outcome);
std::string lineFrame(const std::string& line);

// A frame's payload (after the length): its kind, or nothing when it is empty.
std::optional<FrameKind> frameKind(const std::string& payload);
// Reading a payload of that kind; false when it is truncated or malformed.
bool readSetup(const std::string& payload, WorkerSetup& setup);
bool readFile(const std::string& payload, uint64_t& index, BatchFile& file);
bool readDone(const std::string& payload, FileDoneFrame& done);
bool readLine(const std::string& payload, std::string& line);

// Splits the first whole frame off buffer into payload. Nothing yet when the frame is not
// complete; false in `valid` when its length is over kMaxFrameBytes.
bool takeFrame(std::string& buffer, std::string& payload, bool& valid);

// Blocking whole-frame I/O on a descriptor, retried on EINTR. readFrame is false at the end of
// the stream, on an error and on a frame over the limit; writeFrame false when the other end is
// gone (no SIGPIPE).
bool readFrame(int fd, std::string& payload);
bool writeFrame(int fd, const std::string& frame);

}  // namespace cli
