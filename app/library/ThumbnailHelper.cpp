/*
 * Answers requests read line by line from standard input until the input ends. The address space
 * is limited once before the loop, while the CPU allowance is renewed ahead of each well-formed
 * request. Thumbnails travel through the cache on disk, so the answer line carries only the
 * outcome; a capture date is sent in the answer itself.
 */
#include "app/library/ThumbnailHelper.h"

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <sys/resource.h>
#include <sys/time.h>

#include <QFileInfo>
#include <QString>

#include "app/library/CaptureTime.h"
#include "app/library/ThumbnailDecoder.h"
#include "app/library/ThumbnailStore.h"

namespace {

// kHelperAddressSpace, or less where the environment asks for less (a machine short of memory,
// or a test that must see the limit reached); never more.
void limitAddressSpace() {
    size_t bytes = kHelperAddressSpace;
    if (const char* wanted = std::getenv(kHelperAddressSpaceVariable)) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(wanted, &end, 10);
        // Only a complete positive decimal number counts: "100M" stops at the M and leaves the
        // default in place.
        if (end != wanted && *end == '\0' && value > 0 && value < bytes) bytes = static_cast<size_t>(value);
    }
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

// The CPU limit is the process's total; each photo gets its own allowance on top of what the
// earlier ones used.
void allowCpuForOnePhoto() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rlimit limit{};
    getrlimit(RLIMIT_CPU, &limit);
    // Fractions of a second are dropped, hence the extra one. After 3 s of user and 1 s of system
    // time, used is 5 and the new soft limit 25.
    rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    rlim_t wanted = used + rlim_t(kHelperCpuSecondsPerPhoto);
    // Only the soft limit moves, so it can be raised again for the next photo; setrlimit refuses a
    // soft limit above the hard one.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_CPU, &limit);
}

bool makeThumbnail(ThumbnailFlavor flavor, const QString& path) {
    QFileInfo info(path);
    // The modification time is taken before decoding, so a photo changed meanwhile gets a
    // thumbnail that reads as stale.
    ThumbnailKey key = ThumbnailKey::forFile(path, info.lastModified().toSecsSinceEpoch());
    ThumbnailImage thumbnail = decodeThumbnail(path, flavorSide(flavor));
    if (thumbnail.image.isNull()) {
        ThumbnailStore::writeFailure(key);
        return false;
    }
    return ThumbnailStore::write(key, flavor, thumbnail.image, thumbnail.width, thumbnail.height, info.size());
}

}  // namespace

int runThumbnailHelper() {
    limitAddressSpace();
    std::string line;
    while (std::getline(std::cin, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            // A malformed line is answered too, which keeps answers and requests paired.
            std::fputs("fail\n", stdout);
            std::fflush(stdout);
            continue;
        }
        std::string kind = line.substr(0, tab);
        QString path = QString::fromUtf8(line.substr(tab + 1));
        allowCpuForOnePhoto();
        if (kind == "date") {
            std::optional<qint64> time = exifCaptureTime(path);
            std::fprintf(stdout, "date %lld\n", static_cast<long long>(time.value_or(-1)));
            // Output to a pipe is buffered, so without the flush the application would wait for an
            // answer already given.
            std::fflush(stdout);
            continue;
        }
        ThumbnailFlavor flavor = kind == "large" ? ThumbnailFlavor::large : ThumbnailFlavor::normal;
        bool ok = makeThumbnail(flavor, path);
        std::fputs(ok ? "ok\n" : "fail\n", stdout);
        std::fflush(stdout);
    }
    return 0;
}
