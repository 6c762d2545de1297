#pragma once

// Standard error of a batch: whole lines from any thread, and a progress bar under them when
// standard error is a terminal.

#include <mutex>
#include <ostream>
#include <string>

namespace cli {

class Progress {
public:
    // With showBar, the last line of the stream is a bar redrawn in place.
    Progress(std::ostream& err, bool showBar, size_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Writes one line above the bar.
    void line(const std::string& text);
    // Writes whole lines to another stream (standard output may share the terminal) above it.
    void write(std::ostream& stream, const std::string& lines);
    // Counts one more file as done; name is the file last finished.
    void advance(const std::string& name);

private:
    void drawBar();
    void clearBar();

    std::mutex mMutex;
    std::ostream& mErr;
    bool mShowBar;
    size_t mTotal;
    size_t mDone = 0;
    std::string mLastName;
    bool mBarShown = false;
};

// True when the file descriptor is a terminal.
bool isTerminal(int fd);

// An engine log line as the user reads it: without the level letter ("E ", "I ") in front.
std::string withoutLogLevel(const std::string& line);

// A path as it goes into a message: as it is, or quoted with C escapes when it holds a control
// character (a newline in a name must not split the one line of its failure).
std::string displayPath(const std::string& path);

}  // namespace cli
