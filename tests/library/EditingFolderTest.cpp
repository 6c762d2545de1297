// The folder of the grid's input copy in a shared temporary directory: made private, and never
// used when someone could have prepared it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <QDir>

#include "app/library/EditingFolder.h"
#include "app/library/MainViewController.h"

namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a fresh directory for each test, so that the editing folder is looked up where
// the test can prepare it beforehand. One test lets the folder be created and loosens its
// permissions, the other puts something else in its place. Both also ask the grid for its input
// path, which must follow the folder's outcome. The old environment is restored afterwards, since
// it belongs to the whole process.
class EditingFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string, and the string holds
        // the real name afterwards.
        std::string pattern = (fs::temp_directory_path() / "tessel-shared-tmp-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mShared = pattern;
        const char* previous = std::getenv("TMPDIR");
        if (previous) mPreviousTmp = previous;
        setenv("TMPDIR", mShared.c_str(), 1);
        // The name contains the effective user id: for user 1000 it ends in tessel-1000.
        mFolder = mShared + "/tessel-" + std::to_string(geteuid());
    }
    void TearDown() override {
        // An empty string stands for a variable that was not set, so it is removed again and not
        // set to nothing.
        if (mPreviousTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", mPreviousTmp.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(mShared, ignored);
    }

    std::string mShared, mFolder, mPreviousTmp;
};

TEST_F(EditingFolderTest, MadePrivateAndReused) {
    QString reason;
    QString folder = editingFolder(&reason);
    ASSERT_EQ(folder.toStdString(), mFolder) << reason.toStdString();
    struct stat info {};
    // lstat looks at the entry itself, where stat would follow a link and report its target.
    ASSERT_EQ(lstat(mFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(MainViewController::inputPath("jpeg").toStdString(), mFolder + "/input.jpeg");

    // Opened up by mistake: closed again before use.
    ASSERT_EQ(chmod(mFolder.c_str(), 0777), 0);
    // The second call finds the folder already there, so this covers reuse and the repair of its
    // mode together.
    EXPECT_EQ(editingFolder().toStdString(), mFolder);
    ASSERT_EQ(lstat(mFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(EditingFolderTest, PreparedNamesAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; the paths
        // come in as arguments.
        void (*prepare)(const std::string& folder, const std::string& shared);
        const char* reason;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::string& folder, const std::string& shared) {
             fs::create_directory(shared + "/elsewhere");
             fs::create_directory_symlink(shared + "/elsewhere", folder);
         },
         "is not a folder"},
        {"a file", [](const std::string& folder, const std::string&) { std::ofstream(folder) << "x"; },
         "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Clears what stands at the name before the case prepares it. For a link this removes the
        // link and not the folder behind it.
        fs::remove_all(mFolder, ignored);
        c.prepare(mFolder, mShared);
        QString reason;
        EXPECT_TRUE(editingFolder(&reason).isEmpty());
        // The ending is compared alone, so the text before it may vary.
        EXPECT_TRUE(reason.endsWith(c.reason)) << reason.toStdString();
        EXPECT_TRUE(MainViewController::inputPath("jpeg").isEmpty());
        fs::remove(mFolder, ignored);
    }
    // The folder made by the first case is still there, as the loop removes just the prepared
    // name.
    EXPECT_TRUE(fs::is_empty(mShared + "/elsewhere")) << "nothing was written through the link";
}

}  // namespace
