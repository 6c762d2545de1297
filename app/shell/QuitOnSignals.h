#pragma once

// SIGTERM, SIGINT and SIGHUP end the window process without a question: the event loop ends
// and the screens are torn down (an editor lets go of its input copy but keeps its edit for
// recovery), instead of the process dying where it stands. The handler only writes a byte to
// a pipe; the quit happens on the GUI thread, where a notifier reads it.
//
//   QuitOnSignals quit;   // after the QApplication, before exec()

#include <memory>

class QSocketNotifier;

class QuitOnSignals {
public:
    QuitOnSignals();
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // The signal that asked the process to end, 0 while none has.
    static int received();

private:
    std::unique_ptr<QSocketNotifier> mNotifier;
};
