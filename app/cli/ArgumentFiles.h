#pragma once

// The files that options name: a recipe (--recipe) and a list of inputs (--files-from). Each
// is read whole with a bound, and a path that names a device or a FIFO by mistake never blocks
// the program; a pipe is a list's usual source all the same (standard input, `<(find ...)`, a
// named pipe a job writes into), so a list may come from one.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace cli {

// A recipe is a short list of filters; a file far larger than that is not one.
inline constexpr size_t kMaxRecipeFileBytes = size_t(1) << 20;
// Some hundred thousand paths of usual length; a list larger than this is not one.
inline constexpr size_t kMaxFileListBytes = size_t(64) << 20;
// The longest path the system opens.
inline constexpr size_t kMaxListedPathBytes = 4096;

// The bytes of a recipe file, which must be a regular file of at most kMaxRecipeFileBytes;
// false with the reason.
bool readRecipeFile(const std::string& path, std::string& text, std::string& error);

struct FileList {
    std::vector<std::string> paths;  // in the order listed
    size_t repeated = 0;             // lines that named a path listed or given before
};

// The paths of a list, one a line: the file at source (a regular file or a pipe), or
// standardInput for "-". A line's trailing '\r' is dropped and empty lines are skipped. A path
// already listed, or among earlier (the inputs given as arguments), is counted in repeated
// instead; paths are compared in their absolute, lexically normal form. A line holding a NUL
// byte (a list written by `find -print0`), a line longer than kMaxListedPathBytes and a list
// larger than kMaxFileListBytes are refused: false, with the reason naming the line.
bool readFileList(const std::string& source, std::istream& standardInput,
                  const std::vector<std::string>& earlier, FileList& list, std::string& error);

}  // namespace cli
