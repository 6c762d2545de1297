// "Show in Folder" on the saved screen asks the desktop's file manager, over the session bus's
// org.freedesktop.FileManager1 interface, to show the saved file itself. A file manager of the
// test's own answers on a private bus, started for the test.

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QUrl>

#include "app/library/SavedViewController.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

// Records what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown() const {
        QMutexLocker lock(&mMutex);
        return mShown;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString&) {
        QMutexLocker lock(&mMutex);
        mShown << uris;
    }

private:
    mutable QMutex mMutex;
    QStringList mShown;
};

TEST(ShowInFolder, AsksTheFileManagerToShowTheSavedFile) {
    ASSERT_FALSE(test::renderContextError().contains("Xvfb"));
    test::EnglishTexts english;
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // The screen calls through the process's session bus, which must be this one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    if (QDBusConnection::sessionBus().isConnected() && !QDBusConnection::sessionBus().baseService().isEmpty()) {
        // Another test of this process connected the session bus elsewhere first.
        QDBusConnection check = QDBusConnection::connectToBus(address, "check");
        bool same = check.isConnected() && QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                               check.baseService());
        QDBusConnection::disconnectFromBus("check");
        if (!same) GTEST_SKIP() << "the session bus was connected before the test";
    }
    QDBusConnection fileManagerBus = QDBusConnection::connectToBus(address, "file-manager");
    ASSERT_TRUE(fileManagerBus.isConnected());
    // On a thread of its own: the screen waits for the answer on the GUI thread.
    QThread answering;
    answering.start();
    FakeFileManager fileManager;
    fileManager.moveToThread(&answering);
    ASSERT_TRUE(fileManagerBus.registerObject("/org/freedesktop/FileManager1", &fileManager,
                                              QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fileManagerBus.registerService("org.freedesktop.FileManager1"));

    test::LibraryFolder folder;
    QString path = folder.addJpeg("Tessel/DSCN0021-edit.jpg", {.width = 90, .height = 60});
    SavedViewController screen;
    screen.resize(800, 600);
    screen.show();
    screen.present(path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QTest::mouseClick(screen.showFolderButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !fileManager.shown().isEmpty(); }, 5));
    EXPECT_EQ(fileManager.shown(), QStringList{QUrl::fromLocalFile(path).toString()});
    fileManagerBus.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
    answering.quit();
    answering.wait();
    bus.kill();
    bus.waitForFinished();
}

}  // namespace

#include "ShowInFolderTest.moc"
