#pragma once

// A file written all at once or not at all. The bytes go into a new hidden file of the target's
// folder (unique name, created exclusively), which is flushed to disk and then renamed over the
// target. Until commit succeeds the target is untouched; an object destroyed without a
// successful commit removes its temporary file, so a failed save leaves nothing behind. A file
// that is replaced keeps its permissions, and its owner and group where the user may set them;
// a new one gets the umask's permissions.

#include <cstddef>
#include <string>
#include <vector>

// Whether a file name (without folder) is one of the temporary files this writer makes; pid
// receives the process that made it. Lets a program remove what an interrupted save left.
bool isAtomicTemporaryName(const std::string& fileName, int& pid);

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
    // Flushes, syncs and renames into place. False when any step failed.
    bool commit();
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
