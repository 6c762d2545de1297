// Sharing from the saved screen on a desktop that has nothing to share with: no application to
// open the photo (no launcher on the path) and no file manager (no session bus). The window says
// so instead of doing nothing.

#include <gtest/gtest.h>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/base/DlgMessage.h"
#include "app/base/Touchable.h"
#include "app/library/SavedViewController.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : mName(name), mHad(qEnvironmentVariableIsSet(name)) {
        mOld = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* mName;
    bool mHad;
    QByteArray mOld;
};

TEST(SavedShare, SharingWithNothingToShareWithSaysSoInTheWindow) {
    ASSERT_FALSE(test::renderContextError().contains("Xvfb"));
    test::EnglishTexts english;
    test::LibraryFolder folder;
    QString path = folder.addJpeg("Tessel/Tessel.jpg", {.width = 90, .height = 60});
    QTemporaryDir emptyPath;
    ScopedEnv noLauncher("PATH", emptyPath.path().toLocal8Bit());
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");

    const struct Case {
        QString action;
        QString message;
    } cases[] = {
        {qtTrId("share_open"), "No application is set up to open this photo."},
        {qtTrId("share_show"), "No file manager is available to show this photo."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        SavedViewController screen;
        screen.resize(800, 600);
        screen.show();
        screen.present(path);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        QTest::mouseClick(screen.shareButton, Qt::LeftButton);
        QMenu* menu = screen.shareMenu();
        ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }, 2));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == c.action) chosen = action;
        ASSERT_TRUE(chosen);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        ASSERT_TRUE(test::waitFor([&] { return screen.findChild<DlgMessage*>() != nullptr; }, 5));
        bool said = false;
        for (QLabel* label : screen.findChild<DlgMessage*>()->findChildren<QLabel*>())
            if (label->text() == c.message) said = true;
        EXPECT_TRUE(said);
    }
}

}  // namespace
