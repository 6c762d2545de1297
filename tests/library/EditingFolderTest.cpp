// The editing windows' folders in a shared temporary directory: one private folder per window,
// removed with what it holds, never made where someone could have prepared the user's folder,
// and the folders of dead processes of this host removed at start while others stay.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "app/base/EditingFolder.h"

namespace fs = std::filesystem;

namespace {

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

    // A folder made by a process that then died without tearing anything down.
    std::string folderOfDeadProcess() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return {};
        pid_t child = fork();
        if (child == 0) {
            std::shared_ptr<EditingFolder> folder = EditingFolder::create();
            QByteArray path = folder ? QFile::encodeName(folder->path()) : QByteArray();
            ssize_t ignored = write(pipeFds[1], path.constData(), size_t(path.size()));
            (void)ignored;
            _exit(0);
        }
        close(pipeFds[1]);
        char buffer[4096] = {};
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer - 1);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    }

    std::string mShared, mFolder, mPreviousTmp;
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST_F(EditingFolderTest, EachWindowHasItsOwnPrivateFolderRemovedWithItsContents) {
    QString reason;
    std::shared_ptr<EditingFolder> first = EditingFolder::create(&reason);
    ASSERT_TRUE(first) << reason.toStdString();
    std::shared_ptr<EditingFolder> second = EditingFolder::create(&reason);
    ASSERT_TRUE(second) << reason.toStdString();
    EXPECT_NE(first->path(), second->path());
    for (const auto& folder : {first, second}) {
        std::string path = QFile::encodeName(folder->path()).toStdString();
        EXPECT_EQ(fs::path(path).parent_path().string(), mFolder);
        EXPECT_NE(path.find("-" + std::to_string(getpid()) + "-"), std::string::npos) << path;
        EXPECT_EQ(modeOf(path), 0700u);
    }
    EXPECT_EQ(modeOf(mFolder), 0700u);

    // The input, a recipe beside it and a link out: the folder goes, the link's target stays.
    std::string path = QFile::encodeName(first->path()).toStdString();
    std::ofstream(path + "/input.jpeg") << "photo";
    fs::create_directory(path + "/inner");
    std::ofstream(path + "/inner/recipe.json") << "{}";
    std::ofstream(mShared + "/outside") << "keep";
    fs::create_symlink(mShared + "/outside", path + "/link");
    fs::create_directory(mShared + "/outside-folder");
    std::ofstream(mShared + "/outside-folder/keep") << "keep";
    fs::create_directory_symlink(mShared + "/outside-folder", path + "/folder-link");
    first.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::exists(mShared + "/outside"));
    EXPECT_TRUE(fs::exists(mShared + "/outside-folder/keep"));
    EXPECT_TRUE(fs::is_directory(QFile::encodeName(second->path()).toStdString())) << "the other window's folder stays";

    // The user's folder opened up by mistake: closed again before use.
    ASSERT_EQ(chmod(mFolder.c_str(), 0777), 0);
    EXPECT_TRUE(EditingFolder::create());
    EXPECT_EQ(modeOf(mFolder), 0700u);
}

TEST_F(EditingFolderTest, PreparedUserFoldersAreRefused) {
    struct Case {
        const char* what;
        // False when this user cannot set the case up.
        bool (*prepare)(const std::string& folder, const std::string& shared);
        const char* reason;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::string& folder, const std::string& shared) {
             fs::create_directory(shared + "/elsewhere");
             fs::create_directory_symlink(shared + "/elsewhere", folder);
             return true;
         },
         "is not a folder"},
        {"a file",
         [](const std::string& folder, const std::string&) {
             std::ofstream(folder) << "x";
             return true;
         },
         "is not a folder"},
        {"another user's folder (made by the superuser only)",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             return chown(folder.c_str(), 65534, 65534) == 0;
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
        if (!c.prepare(mFolder, mShared)) continue;
        QString reason;
        EXPECT_FALSE(EditingFolder::create(&reason));
        EXPECT_TRUE(reason.endsWith(c.reason)) << reason.toStdString();
        fs::remove(mFolder, ignored);
    }
    EXPECT_TRUE(fs::is_empty(mShared + "/elsewhere")) << "nothing was made through the link";
}

TEST_F(EditingFolderTest, StaleFoldersOfDeadProcessesOfThisHostAreRemoved) {
    std::string dead = folderOfDeadProcess();
    ASSERT_FALSE(dead.empty());
    ASSERT_TRUE(fs::is_directory(dead)) << "a crash leaves its folder";
    std::ofstream(dead + "/input.png") << "photo";

    // The same dead process's name on another host: that host's process may well still run.
    QStringList parts = QString::fromStdString(fs::path(dead).filename().string()).split('-');
    ASSERT_EQ(parts.size(), 4) << dead;
    parts[1] = "otherhost";
    std::string otherHost = mFolder + "/" + parts.join('-').toStdString();
    fs::create_directory(otherHost);
    std::string unrelated = mFolder + "/notes";
    fs::create_directory(unrelated);
    std::shared_ptr<EditingFolder> alive = EditingFolder::create();
    ASSERT_TRUE(alive);

    EditingFolder::removeStale();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::is_directory(otherHost));
    EXPECT_TRUE(fs::is_directory(unrelated));
    EXPECT_TRUE(fs::is_directory(QFile::encodeName(alive->path()).toStdString())) << "this process still runs";
}

}  // namespace
