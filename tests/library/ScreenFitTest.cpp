// The window on a small desktop: at 200 % on a 1920 x 1080 screen (960 x 540 points, the ctest
// entry ScreenFit.AtScale2) the window asks for no more than the screen has, every control of the
// grid and the editor lies inside it, opening a photo keeps the one window where it is, and Back
// comes to the grid where it was. Dialogs wrap their question at the window's minimum width.

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "app/base/Dlg.h"
#include "app/base/DlgAsk.h"
#include "app/base/Translations.h"
#include "app/edit/EditViewController.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/library/LibraryFixture.h"

namespace {

QSize available() {
    return QGuiApplication::primaryScreen()->availableSize();
}

// The controls a user reaches (buttons, and whatever takes the keyboard) shown in screen but
// not inside the window's rectangle.
QStringList controlsOutside(QWidget* window) {
    QStringList outside;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(window) || child->window() != window) continue;
        bool control = qobject_cast<QAbstractButton*>(child) || child->focusPolicy() != Qt::NoFocus;
        if (!control) continue;
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(child);
        if (a11y && a11y->state().invisible) continue;
        QRect area(child->mapTo(window, QPoint(0, 0)), child->size());
        if (!window->rect().contains(area))
            outside << QString("%1 \"%2\" at %3,%4 %5x%6")
                           .arg(child->metaObject()->className(), child->accessibleName())
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height());
    }
    return outside;
}

class ScreenFit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test::renderContextError().contains("Xvfb")) << test::renderContextError().toStdString();
        test::useEnglish();
    }
    void TearDown() override { test::useEnglish(); }

    test::PrivateXdgFolders xdg;
};

TEST_F(ScreenFit, EveryControlOfTheGridAndTheEditorIsOnScreenAndOpeningKeepsTheWindow) {
    ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
    test::LibraryFolder folder;
    for (int i = 0; i < 50; ++i)
        folder.addJpeg(QString("p%1.jpg").arg(i, 2, 10, QChar('0')), {.width = 96, .height = 64, .mtime = 1'600'000'000 + i});
    NavigationController window(folder.root(), TESSEL_BINARY);
    // As large as the screen lets it be.
    window.resize(available());
    window.show();
    window.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(test::waitFor([&] { return window.grid()->model()->rowCount() == 50; }));
    QTest::qWait(50);
    EXPECT_LE(window.minimumSize().width(), available().width());
    EXPECT_LE(window.minimumSize().height(), available().height());
    EXPECT_LE(window.minimumSizeHint().width(), available().width());
    EXPECT_LE(window.minimumSizeHint().height(), available().height());
    EXPECT_LE(window.width(), available().width());
    EXPECT_LE(window.height(), available().height());
    EXPECT_EQ(controlsOutside(&window), QStringList()) << "grid";

    // A photo in the middle, chosen with the keys: the grid scrolled off its end.
    QListView* view = window.grid()->grid();
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i < 12; ++i) QTest::keyClick(view, Qt::Key_Right);
    const int chosen = view->currentIndex().row();
    const int scroll = view->verticalScrollBar()->value();
    const QRect placed = window.geometry();
    const int windowsBefore = int(QApplication::topLevelWidgets().size());
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return window.editor() && window.editor()->isReady(); }, 15));
    QTest::qWait(100);
    EXPECT_EQ(window.geometry(), placed) << "no jump, no resize";
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore) << "no new window";
    EXPECT_EQ(window.editor()->window(), &window);
    EXPECT_LE(window.minimumSizeHint().width(), available().width());
    EXPECT_LE(window.minimumSizeHint().height(), available().height());
    EXPECT_EQ(controlsOutside(&window), QStringList()) << "editor";

    // Back: the grid where it was.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.editor()->previewView()->setFocus();
    QTest::keyClick(window.editor()->previewView(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return window.currentWidget() == window.grid(); }, 5));
    QTest::qWait(50);
    EXPECT_EQ(view->currentIndex().row(), chosen);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(window.geometry(), placed);
}

TEST_F(ScreenFit, ADialogWrapsItsQuestionAtTheWindowsMinimumWidth) {
    struct Case {
        QLocale locale;
        const char* what;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), "English"}, {QLocale(QLocale::German, QLocale::Germany), "German"}};
    test::LibraryFolder folder;
    NavigationController window(folder.root(), TESSEL_BINARY);
    window.resize(window.minimumSize());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installTranslations(c.locale);
        struct Owner : DlgDelegate {
            void dismissDlg() override {}
        } owner;
        QWidget* view = window.grid();
        DlgAsk* ask = DlgAsk::show(&owner, view, qtTrId("msg_continue_editing"), [](bool) {});
        QApplication::processEvents();
        QLabel* label = ask->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(view->rect().contains(ask->geometry())) << "inside the window";
        // The whole text fits its label: wrapped, not clipped.
        QRect textArea = label->contentsRect();
        QRect needed = label->fontMetrics().boundingRect(textArea, Qt::TextWordWrap | Qt::AlignCenter, label->text());
        EXPECT_LE(needed.width(), textArea.width());
        EXPECT_LE(needed.height(), textArea.height());
        EXPECT_TRUE(ask->rect().contains(ask->yesButton->geometry()));
        EXPECT_TRUE(ask->rect().contains(ask->noButton->geometry()));
        delete ask;
    }
}

}  // namespace
