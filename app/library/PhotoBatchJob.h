#pragma once

// Work on many photos in child processes of the tessel binary (`tessel apply ...`, as a user
// would script it), a bounded number at once, so that a photo that crashes, stalls or exhausts
// its process fails alone and the window goes on. Each child writes its result under a hidden
// temporary name in the target folder; the job then gives it its final name with a rename that
// never replaces a file ("name.ext", else "name-2.ext", ...). Cancelling ends the running
// children with TERM (they remove their own save temporaries) and starts no further one, so no
// partial file is left; a result that was complete before the cancel keeps its name. A child
// whose window goes away is ended with TERM as well, and the temporaries that a killed window's
// children finished but never named are removed by the next job into that folder.
//
//   PhotoBatchJob job(tesselProgram, std::move(tasks), 2);
//   connect(&job, &PhotoBatchJob::progressed, ...);
//   connect(&job, &PhotoBatchJob::finished, ...);   // then job.outcomes()
//   job.start();
//
// Everything runs on the GUI thread's event loop; nothing there waits for a child.

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

struct BatchTask {
    QString name;           // what the summary calls it: the photo's shown name
    QStringList arguments;  // the program's, with temporary as the output
    // The photo as the file system names it, given to the child on its standard input (its
    // arguments take `--files-from -`): an argument cannot carry a name that is not UTF-8.
    QByteArray input;
    QString temporary;      // where the child writes the result
    QString folder;         // the result's folder
    QString fileName;       // the name it should take there
    // Run on a worker thread right before the child starts, for what costs a read of the
    // photo (its fingerprint); what it returns is added to the arguments.
    std::function<QStringList()> moreArguments;
    // Run in its place, once, when its child fails by its own account (not by a crash, a
    // timeout or a cancel), as the editor keeps a photo whose HEIC cannot be encoded as a JPEG.
    std::shared_ptr<const BatchTask> fallback;
};

struct BatchOutcome {
    enum class State { pending, written, failed, cancelled };
    State state = State::pending;
    QString path;   // written: the final file
    QString cause;  // failed: why, for the user
};

class PhotoBatchJob : public QObject {
    Q_OBJECT

public:
    PhotoBatchJob(QString program, std::vector<BatchTask> tasks, int concurrent, QObject* parent = nullptr);
    ~PhotoBatchJob() override;

    void start();
    void cancel();
    bool isCancelled() const { return mCancelled; }
    bool isFinished() const { return mFinished; }

    const std::vector<BatchTask>& tasks() const { return mTasks; }
    const std::vector<BatchOutcome>& outcomes() const { return mOutcomes; }
    int doneCount() const { return mDone; }

    // A child still running after this long is killed and its photo failed.
    static constexpr int kTaskTimeoutMs = 5 * 60 * 1000;
    // What is kept of a child's error output: its last lines carry the reason.
    static constexpr qint64 kMaxErrorBytes = 16 * 1024;

signals:
    void progressed(int done, int total);
    void finished();

private:
    struct Running {
        size_t index = 0;
        QProcess* process = nullptr;
        QTimer* timeout = nullptr;
        QByteArray errors;
        bool timedOut = false;
    };

    void startNext();
    void launch(size_t index);
    void startChild(Running* running);
    void childEnded(Running* running);
    void settle(size_t index, BatchOutcome outcome);
    void finishIfDone();

    QString mProgram;
    std::vector<BatchTask> mTasks;
    std::vector<BatchOutcome> mOutcomes;
    std::vector<Running*> mRunning;
    int mConcurrent = 1;
    size_t mNext = 0;
    int mDone = 0;
    bool mCancelled = false;
    bool mFinished = false;
};

// A hidden name in folder for the result of task index of this process on this host, with the
// format's extension (by which the child chooses the encoder).
QString batchTemporaryPath(const QString& folder, const QString& kind, size_t index, const QString& extension);
// Removes the batch temporaries in folder of this host's processes that are gone; how many.
int removeStaleBatchTemporaries(const QString& folder);

// The reason a failed `tessel apply` of input gave on its error output: its last line that names
// the input, without the program's and the input's prefix; else its last line but the count of
// files written.
QString applyFailureCause(const QByteArray& errors, const QString& input);
