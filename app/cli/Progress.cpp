/*
 * Keeps a progress bar on the last terminal line while whole lines are written above it, and
 * prepares log lines and paths for such messages. The public methods hold the mutex throughout, so
 * output from several threads does not mix with the bar. drawBar and clearBar take no lock and
 * rely on their caller holding it.
 */
#include "app/cli/Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "base/ZrLog.h"

namespace cli {
namespace {

constexpr int kBarWidth = 30;
constexpr int kDefaultColumns = 80;

int terminalColumns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// A total of 0 turns the bar off, which also keeps drawBar from dividing by zero.
Progress::Progress(std::ostream& err, bool showBar, size_t total)
    : mErr(err), mShowBar(showBar && total > 0), mTotal(total) {
    std::lock_guard lock(mMutex);
    drawBar();
}

Progress::~Progress() {
    std::lock_guard lock(mMutex);
    clearBar();
}

void Progress::line(const std::string& text) {
    std::lock_guard lock(mMutex);
    clearBar();
    mErr << text << '\n';
    drawBar();
}

void Progress::write(std::ostream& stream, const std::string& lines) {
    std::lock_guard lock(mMutex);
    clearBar();
    // Flushed before the bar is redrawn, as the two streams may share one terminal.
    stream << lines << std::flush;
    drawBar();
}

void Progress::advance(const std::string& name) {
    std::lock_guard lock(mMutex);
    ++mDone;
    mLastName = name;
    drawBar();
}

void Progress::drawBar() {
    if (!mShowBar) return;
    // Multiplies first to keep the fraction: 7 of 20 gives 210 / 20 = 10 cells. mDone must not
    // pass mTotal, or the count of blanks goes negative.
    int filled = static_cast<int>(kBarWidth * mDone / mTotal);
    std::string bar = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') +
                      "] " + std::to_string(mDone) + "/" + std::to_string(mTotal);
    if (!mLastName.empty()) bar += " " + mLastName;
    // Never wrap: a wrapped bar could not be redrawn in place.
    size_t columns = static_cast<size_t>(terminalColumns() - 1);
    if (bar.size() > columns) bar.resize(columns);
    mErr << "\r\x1b[K" << bar << std::flush;
    mBarShown = true;
}

void Progress::clearBar() {
    if (!mBarShown) return;
    // Returns to the first column and erases to the end of the line.
    mErr << "\r\x1b[K" << std::flush;
    mBarShown = false;
}

}  // namespace cli

namespace cli {

std::string withoutLogLevel(const std::string& line) {
    if (line.size() >= 2 && (line[0] == 'E' || line[0] == 'I') && line[1] == ' ')
        return line.substr(2);
    return line;
}

std::string displayPath(const std::string& path) {
    bool plain = true;
    // Read as unsigned, so UTF-8 bytes from 0x80 up do not look like control characters.
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) plain = false;
    if (plain) return path;
    std::string quoted = "\"";
    for (unsigned char c : path) {
        switch (c) {
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f)
                quoted += zr::formatText("\\x%02x", c);
            else
                quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

}  // namespace cli
