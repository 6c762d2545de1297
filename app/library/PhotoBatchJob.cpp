#include "app/library/PhotoBatchJob.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>

#include "app/library/ImageSaver.h"
#include "engine/io/ZrAtomicFile.h"

namespace {

// A child asked to end gets this long to remove its temporaries before it is killed.
constexpr int kTerminateGraceMs = 5000;

// This host in a temporary's name: letters and digits of its name only, so that the name parses.
QString hostTag() {
    QString tag;
    for (QChar c : QSysInfo::machineHostName())
        if (c.isLetterOrNumber() && c.unicode() < 128) tag += c;
    return tag.left(32);
}

}  // namespace

QString batchTemporaryPath(const QString& folder, const QString& kind, size_t index, const QString& extension) {
    return QStringLiteral("%1/.tessel-%2-%3-%4-%5.%6")
        .arg(folder, kind)
        .arg(QCoreApplication::applicationPid())
        .arg(index)
        .arg(hostTag(), extension);
}

int removeStaleBatchTemporaries(const QString& folder) {
    static const QRegularExpression temporary(QStringLiteral("^\\.tessel-(paste|export)-(\\d+)-\\d+-([0-9A-Za-z]*)\\.[a-z]+$"));
    int removed = 0;
    for (const QString& name : QDir(folder).entryList({QStringLiteral(".tessel-*")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = temporary.match(name);
        if (!match.hasMatch() || match.captured(3) != hostTag()) continue;
        const qint64 pid = match.captured(2).toLongLong();
        if (pid == QCoreApplication::applicationPid() || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) continue;
        // A process that still runs may be another window's, at work there.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (QFile::remove(folder + '/' + name)) ++removed;
    }
    return removed;
}

QString applyFailureCause(const QByteArray& errors, const QString& input) {
    const QStringList lines = QString::fromUtf8(errors).split('\n', Qt::SkipEmptyParts);
    const QString named = input + QStringLiteral(": ");
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype at = line->indexOf(named);
        if (at >= 0) return line->mid(at + named.size()).trimmed();
    }
    // A name printed in another form: the last line that is not the run's count of written files.
    static const QRegularExpression count(QStringLiteral("^tessel: \\d+ of \\d+ files? written$"));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (count.match(text).hasMatch()) continue;
        return text.startsWith(QStringLiteral("tessel: ")) ? text.mid(8) : text;
    }
    return {};
}

PhotoBatchJob::PhotoBatchJob(QString program, std::vector<BatchTask> tasks, int concurrent, QObject* parent)
    : QObject(parent),
      mProgram(std::move(program)),
      mTasks(std::move(tasks)),
      mOutcomes(mTasks.size()),
      mConcurrent(std::max(concurrent, 1)) {}

PhotoBatchJob::~PhotoBatchJob() {
    // A job that goes with its window takes its children along; their temporaries go with them
    // (TERM first, so that each removes its own).
    for (Running* running : mRunning) {
        running->process->disconnect(this);
        if (running->process->state() != QProcess::NotRunning) {
            running->process->terminate();
            if (!running->process->waitForFinished(kTerminateGraceMs)) {
                running->process->kill();
                running->process->waitForFinished(kTerminateGraceMs);
            }
        }
        QFile::remove(mTasks[running->index].temporary);
        delete running;
    }
}

void PhotoBatchJob::start() {
    QSet<QString> folders;
    for (const BatchTask& task : mTasks) folders.insert(task.folder);
    for (const QString& folder : folders) removeStaleBatchTemporaries(folder);
    emit progressed(0, int(mTasks.size()));
    startNext();
    finishIfDone();
}

void PhotoBatchJob::startNext() {
    while (!mCancelled && mNext < mTasks.size() && int(mRunning.size()) < mConcurrent) launch(mNext++);
}

void PhotoBatchJob::launch(size_t index) {
    auto* running = new Running{index, new QProcess(this), new QTimer(this), {}, false};
    QProcess* process = running->process;
    process->setProgram(mProgram);
    process->setArguments(mTasks[index].arguments);
    if (mTasks[index].input.isEmpty()) process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // The child ends with its window: TERM lets it remove its own temporaries first.
    process->setChildProcessModifier([parent = getpid()] {
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    });
    connect(process, &QProcess::readyReadStandardError, this, [running] {
        running->errors += running->process->readAllStandardError();
        if (running->errors.size() > kMaxErrorBytes) running->errors.remove(0, running->errors.size() - kMaxErrorBytes);
    });
    connect(process, &QProcess::finished, this, [this, running] { childEnded(running); });
    connect(process, &QProcess::errorOccurred, this, [this, running](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) childEnded(running);
    });
    running->timeout->setSingleShot(true);
    connect(running->timeout, &QTimer::timeout, this, [running] {
        running->timedOut = true;
        running->process->kill();
    });
    mRunning.push_back(running);
    if (!mTasks[index].moreArguments) {
        startChild(running);
        return;
    }
    QPointer<PhotoBatchJob> self(this);
    QThreadPool::globalInstance()->start([self, running, more = mTasks[index].moreArguments] {
        QStringList arguments = more();
        QMetaObject::invokeMethod(
            qApp,
            [self, running, arguments] {
                if (!self) return;
                running->process->setArguments(running->process->arguments() + arguments);
                self->startChild(running);
            },
            Qt::QueuedConnection);
    });
}

void PhotoBatchJob::startChild(Running* running) {
    if (mCancelled) {
        // Cancelled while it was being prepared: it never starts.
        mRunning.erase(std::find(mRunning.begin(), mRunning.end(), running));
        running->process->deleteLater();
        running->timeout->deleteLater();
        const size_t index = running->index;
        delete running;
        settle(index, {BatchOutcome::State::cancelled, {}, {}});
        finishIfDone();
        return;
    }
    running->timeout->start(kTaskTimeoutMs);
    running->process->start();
    const QByteArray& input = mTasks[running->index].input;
    if (!input.isEmpty()) {
        running->process->write(input + '\n');
        running->process->closeWriteChannel();
    }
}

void PhotoBatchJob::childEnded(Running* running) {
    auto found = std::find(mRunning.begin(), mRunning.end(), running);
    if (found == mRunning.end()) return;
    mRunning.erase(found);
    running->timeout->stop();
    running->errors += running->process->readAllStandardError();
    const BatchTask& task = mTasks[running->index];
    QProcess* process = running->process;
    BatchOutcome outcome;
    outcome.state = BatchOutcome::State::failed;
    const bool exitedCleanly = process->error() != QProcess::FailedToStart &&
                               process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    if (exitedCleanly && QFile::exists(task.temporary)) {
        QString error;
        outcome.path = renameToFreeName(task.temporary, task.folder, task.fileName, &error);
        if (!outcome.path.isEmpty())
            outcome.state = BatchOutcome::State::written;
        else
            outcome.cause = error;
    } else if (mCancelled) {
        outcome.state = BatchOutcome::State::cancelled;
    } else if (process->error() == QProcess::FailedToStart) {
        outcome.cause = qtTrId("batch_cause_no_program").arg(mProgram);
    } else if (running->timedOut) {
        outcome.cause = qtTrId("batch_cause_timeout").arg(kTaskTimeoutMs / 60000);
    } else if (process->exitStatus() == QProcess::CrashExit) {
        outcome.cause = qtTrId("batch_cause_crash");
    } else {
        outcome.cause = applyFailureCause(running->errors, task.input.isEmpty() ? task.arguments.value(1)
                                                                                : QString::fromUtf8(task.input));
        if (outcome.cause.isEmpty()) outcome.cause = qtTrId("batch_cause_exit").arg(process->exitCode());
    }
    if (outcome.state != BatchOutcome::State::written) QFile::remove(task.temporary);
    // A child ended by a signal before it could remove its own save temporary (one asked to end
    // as it was making it, one killed after its grace, one that crashed) leaves it in the folder.
    if (!exitedCleanly) removeLeftTemporaries({QFile::encodeName(task.folder).toStdString()}, ZrLeftBy::DeadProcesses);
    const bool fallsBack = outcome.state == BatchOutcome::State::failed && !exitedCleanly && !running->timedOut &&
                           process->error() != QProcess::FailedToStart && process->exitStatus() == QProcess::NormalExit &&
                           task.fallback;
    process->deleteLater();
    running->timeout->deleteLater();
    const size_t index = running->index;
    delete running;
    if (fallsBack) {
        mTasks[index] = BatchTask(*mTasks[index].fallback);
        launch(index);
        return;
    }
    settle(index, std::move(outcome));
    startNext();
    finishIfDone();
}

void PhotoBatchJob::settle(size_t index, BatchOutcome outcome) {
    mOutcomes[index] = std::move(outcome);
    ++mDone;
    emit progressed(mDone, int(mTasks.size()));
}

void PhotoBatchJob::cancel() {
    if (mCancelled || mFinished) return;
    mCancelled = true;
    for (size_t index = mNext; index < mTasks.size(); ++index) settle(index, {BatchOutcome::State::cancelled, {}, {}});
    mNext = mTasks.size();
    for (Running* running : mRunning) {
        if (running->process->state() == QProcess::NotRunning) continue;
        running->process->terminate();
        QTimer::singleShot(kTerminateGraceMs, running->process, [process = running->process] { process->kill(); });
    }
    finishIfDone();
}

void PhotoBatchJob::finishIfDone() {
    if (mFinished || !mRunning.empty() || mNext < mTasks.size()) return;
    mFinished = true;
    emit finished();
}
