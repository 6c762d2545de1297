#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/ZrRegularFile.h"

namespace {

class Folder {
public:
    Folder() {
        std::string pattern = std::string(P_tmpdir) + "/tessel-regular-XXXXXX";
        mPath = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() {
        if (!mPath.empty()) std::system(("rm -rf '" + mPath + "'").c_str());
    }
    std::string at(const std::string& name) const { return mPath + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(at(name), std::ios::binary) << bytes;
        return at(name);
    }

private:
    std::string mPath;
};

}  // namespace

// Whatever a path names, opening and reading it ends at once: only a regular file is read, and
// never past the bound.
TEST(RegularFile, ReadsOnlyRegularFilesWithinTheirBound) {
    Folder folder;
    const std::string small = folder.write("small", "twelve bytes");
    ASSERT_EQ(::mkfifo(folder.at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(folder.at("fifo").c_str(), folder.at("link-to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", folder.at("link-to-zero").c_str()), 0);
    ASSERT_EQ(::symlink(small.c_str(), folder.at("link-to-small").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.at("folder").c_str(), 0700), 0);
    struct Case {
        std::string path;
        size_t limit;
        bool read;
        std::string reason;  // part of the reason when refused
    };
    const Case cases[] = {
        {small, 100, true, ""},
        {small, 12, true, ""},
        {small, 11, false, "larger than 11 bytes"},
        {folder.at("link-to-small"), 100, true, ""},
        {folder.at("fifo"), 100, false, "is a pipe"},
        {folder.at("link-to-fifo"), 100, false, "is a pipe"},
        {folder.at("link-to-zero"), 100, false, "is a device"},
        {"/dev/zero", 100, false, "is a device"},
        {folder.at("folder"), 100, false, "is a folder"},
        {folder.at("missing"), 100, false, "No such file"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        zr::RegularFile file;
        std::string bytes, reason;
        const bool read = file.open(c.path, &reason) && file.readAll(c.limit, bytes, &reason);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.path;
        EXPECT_EQ(read, c.read) << c.path << ": " << reason;
        if (c.read) EXPECT_EQ(bytes, "twelve bytes") << c.path;
        else EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
    }
}

// A file that the announced size understates (it grows while read, or a kernel file that
// announces nothing) is still held to the bound.
TEST(RegularFile, HoldsAFileThatAnnouncesNoSizeToTheBound) {
    zr::RegularFile file;
    ASSERT_TRUE(file.open("/proc/self/status"));
    ASSERT_EQ(file.status().st_size, 0);
    std::string bytes, reason;
    EXPECT_FALSE(file.readAll(16, bytes, &reason));
    EXPECT_NE(reason.find("larger than 16 bytes"), std::string::npos) << reason;
    ASSERT_TRUE(file.open("/proc/self/status"));
    EXPECT_TRUE(file.readAll(1 << 20, bytes, &reason)) << reason;
    EXPECT_NE(bytes.find("Name:"), std::string::npos);
}
