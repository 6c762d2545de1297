#include "app/shell/QuitOnSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's two ends: the handler writes to [0], the notifier reads [1]. One pair per process.
int gPipe[2] = {-1, -1};
std::atomic<int> gReceived{0};

extern "C" void onQuitSignal(int signal) {
    gReceived.store(signal);
    char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending quit.
    [[maybe_unused]] ssize_t ignored = ::write(gPipe[0], &byte, 1);
}

}  // namespace

QuitOnSignals::QuitOnSignals() {
    if (gPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) return;
    mNotifier = std::make_unique<QSocketNotifier>(gPipe[1], QSocketNotifier::Read);
    QObject::connect(mNotifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        while (::read(gPipe[1], bytes, sizeof bytes) > 0) {
        }
        // Not quit(): that first asks every window to close, and a window with an edit would
        // wait for an answer nobody is there to give.
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
    // From here on a signal ends the process as usual.
    for (int signal : kSignals) std::signal(signal, SIG_DFL);
    mNotifier.reset();
}

int QuitOnSignals::received() { return gReceived.load(); }
