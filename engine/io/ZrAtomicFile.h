#pragma once

// A file written all at once or not at all. The bytes go into a new hidden file of the target's
// folder (unique name, created exclusively), which is flushed to disk and then renamed over the
// target. Until commit succeeds the target is untouched; an object destroyed without a
// successful commit removes its temporary file, so a failed save leaves nothing behind. A file
// that is replaced keeps its permissions, and its owner and group where the user may set them;
// a new one gets the umask's permissions.

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Who made one of the temporary files this writer makes, as its name tells: the host and the
// process. The name is ".tessel-save-HOST-PID-RANDOM.tmp"; an earlier form without the host
// (".tessel-save-PID-RANDOM.tmp") gives an empty host, since whose it is cannot be told.
struct ZrTemporaryMaker {
    std::string host;
    int pid = 0;
};
std::optional<ZrTemporaryMaker> atomicTemporaryMaker(const std::string& fileName);
// This host as the temporaries name it: its host name, with any character outside letters,
// digits, '.' and '-' replaced by '_'.
const std::string& atomicTemporaryHost();

// What an interrupted save left in the folders, removed; how many files went. Only temporaries
// whose names carry this host are touched (a folder shared by several hosts keeps the others'
// saves, and one of the earlier form is kept too): ThisProcess removes this process's own,
// DeadProcesses those of processes that no longer run here, and those of this very process's
// pid last changed before `before` (a killed run that had the pid before it).
enum class ZrLeftBy { ThisProcess, DeadProcesses };
int removeLeftTemporaries(const std::set<std::string>& folders, ZrLeftBy whose, std::time_t before = 0);
// For a process that an interrupt ends: every later open fails (ECANCELED), and once this
// returns no open is still creating its file, so that removing this process's temporaries
// afterwards leaves none behind. There is no undoing it.
void refuseNewTemporaries();

class ZrAtomicFile {
public:
    ZrAtomicFile() = default;
    ~ZrAtomicFile();
    ZrAtomicFile(const ZrAtomicFile&) = delete;
    ZrAtomicFile& operator=(const ZrAtomicFile&) = delete;

    // Creates the temporary file beside target. False when the folder does not take files.
    bool open(const std::string& target);
    // Buffered; false once any write has failed (the file is then abandoned).
    bool write(const void* data, size_t size);
    // Flushes, syncs and renames into place. False when any step failed. A check, when given,
    // reads the finished file under its temporary name first: false abandons it, and the target
    // stays as it was.
    bool commit(const std::function<bool(const std::string& temporary)>& check = {});
    // The system's error number of the step that failed, 0 when none had one.
    int error() const { return mError; }

private:
    bool flush();
    void abandon();
    bool fail();
    void keepAttributesOfTarget();

    int mFd = -1;
    bool mFailed = false;
    int mError = 0;
    std::string mTarget;
    std::string mTemporary;
    std::vector<unsigned char> mBuffer;
};
