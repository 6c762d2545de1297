#include "app/library/ThumbnailHelper.h"

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <sys/resource.h>
#include <sys/time.h>

#include <QByteArray>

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

// The answer line for one photo.
const char* makeThumbnail(ThumbnailFlavor flavor, const QByteArray& path) {
    // Taken before the decode: a file changed meanwhile makes a stale record, tried again.
    std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp) return "unreadable\n";
    ThumbnailKey key = ThumbnailKey::forNativePath(path, stamp->modified);
    ThumbnailImage thumbnail = decodeThumbnail(path, flavorSide(flavor));
    switch (thumbnail.outcome) {
    case ThumbnailImage::Outcome::unreadable:
        return "unreadable\n";
    case ThumbnailImage::Outcome::undecodable:
        ThumbnailStore::writeFailure(key, *stamp);
        return "fail\n";
    case ThumbnailImage::Outcome::made:
        break;
    }
    bool written =
        ThumbnailStore::write(key, flavor, thumbnail.image, thumbnail.width, thumbnail.height, stamp->size);
    return written ? "ok\n" : "fail\n";
}

void answer(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace

QByteArray thumbnailHelperRequest(const char* kind, const QByteArray& nativePath) {
    return QByteArray(kind) + '\t' + nativePath + '\0';
}

int runThumbnailHelper() {
    limitAddressSpace();
    std::string record;
    while (std::getline(std::cin, record, '\0')) {
        size_t tab = record.find('\t');
        if (tab == std::string::npos) {
            answer("fail\n");
            continue;
        }
        std::string kind = record.substr(0, tab);
        QByteArray path = QByteArray::fromStdString(record.substr(tab + 1));
        allowCpuForOnePhoto();
        if (kind == "date") {
            std::optional<qint64> time = exifCaptureTime(path);
            std::fprintf(stdout, "date %lld\n", static_cast<long long>(time.value_or(-1)));
            std::fflush(stdout);
            continue;
        }
        ThumbnailFlavor flavor = flavorNamed(QByteArray::fromStdString(kind)).value_or(ThumbnailFlavor::normal);
        answer(makeThumbnail(flavor, path));
    }
    return 0;
}
