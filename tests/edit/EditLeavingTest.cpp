// Leaving the editor with edits: closing the window the way a window manager does it, Ctrl+Q and
// Ctrl+W all ask before the edit is lost, and close only on yes. Escape cancels the open tool
// first; the slider tools answer with a cancel and an ok of their own.

#include <xcb/xcb.h>

#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/base/DlgAsk.h"
#include "app/base/Touchable.h"
#include "app/edit/EditViewController.h"
#include "app/fui/Fui.h"
#include "app/fui/FuiButton.h"
#include "app/fui/FuiCells.h"
#include "app/fui/FuiMenuView.h"
#include "app/fui/FuiSliderView.h"
#include "app/library/MainViewController.h"
#include "app/library/PhotoLibrary.h"
#include "app/shell/NavigationController.h"
#include "engine/api/Engine.h"
#include "engine/api/ZrRecipe.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/edit/EditFixture.h"
#include "tests/library/LibraryFixture.h"

namespace {

using test::openSlider;
using test::tap;

// What a window manager sends for the title bar's close button or Alt+F4: the WM_DELETE_WINDOW
// protocol message, through the X server.
bool sendDeleteWindow(QWidget* window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip: the server has handled the message before the connection goes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

class EditLeaving : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        test::useEnglish();
        folder.addBytes("a.png", test::gradientPng(320, 240));
        ASSERT_TRUE(test::openLibraryWindow(window, folder.root(), {900, 700}));
        ASSERT_TRUE(test::waitFor([&] { return window->library().isLoaded(); }));
        window->grid()->openRow(0);
        ASSERT_TRUE(test::waitFor([&] { return window->editor() && window->editor()->isReady(); }, 15));
        // The keys go to the active window, as they do for the user.
        ASSERT_TRUE(test::activate(window.get()));
    }

    EditViewController* editor() const { return window->editor(); }

    // One accepted exposure edit, by mouse.
    void addExposure() {
        ASSERT_TRUE(tap(editor(), "Adjust"));
        ASSERT_TRUE(tap(editor(), "Exposure"));
        FuiSliderView* slider = openSlider(editor());
        ASSERT_TRUE(slider);
        slider->userSetValue(0.8);
        QApplication::processEvents();
        ASSERT_TRUE(tap(editor(), qtTrId("fui_ok")));
        // Closing the tool keeps what its ok accepted.
        if (editor()->fui()->openTool() >= 0) {
            ASSERT_TRUE(tap(editor(), "Adjust"));
        }
        ASSERT_EQ(editor()->fui()->openTool(), -1);
        ASSERT_EQ(editor()->engine().count(), 1);
    }

    DlgAsk* question() const { return editor() ? qobject_cast<DlgAsk*>(editor()->dialog()) : nullptr; }

    test::PrivateXdgFolders xdg;
    test::LibraryFolder folder;
    std::unique_ptr<NavigationController> window;
};

TEST_F(EditLeaving, ClosingTheWindowWithEditsAsksAndClosesOnlyOnYes) {
    addExposure();
    struct Closing {
        const char* how;
        std::function<void(QWidget*)> close;
    };
    const Closing ways[] = {
        {"window manager's close", [](QWidget* w) { ASSERT_TRUE(sendDeleteWindow(w)); }},
        {"Ctrl+Q", [](QWidget* w) { QTest::keyClick(w->windowHandle(), Qt::Key_Q, Qt::ControlModifier); }},
    };
    for (const Closing& way : ways) {
        SCOPED_TRACE(way.how);
        way.close(window.get());
        ASSERT_TRUE(test::waitFor([&] { return question() != nullptr; }, 5)) << "no question; visible " << window->isVisible() << " editor " << (editor() != nullptr) << " dialog " << (editor() ? editor()->dialog() != nullptr : false) << " count " << (editor() ? editor()->engine().count() : -1);
        EXPECT_EQ(question()->accessibleName(), qtTrId("msg_quit"));
        EXPECT_TRUE(question()->noButton->hasFocus()) << "no is the safe default";
        // Enter on the focused default answers no: the window and the edit stay.
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(test::waitFor([&] { return question() == nullptr; }, 3));
        QTest::qWait(100);
        EXPECT_TRUE(window->isVisible());
        ASSERT_TRUE(editor());
        EXPECT_EQ(editor()->engine().count(), 1);
    }

    sendDeleteWindow(window.get());
    ASSERT_TRUE(test::waitFor([&] { return question() != nullptr; }, 5));
    QTest::mouseClick(question()->yesButton, Qt::LeftButton);
    EXPECT_TRUE(test::waitFor([&] { return !window->isVisible(); }, 5)) << "yes closes the window";
}

TEST_F(EditLeaving, WithoutEditsTheWindowClosesAtOnce) {
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(test::waitFor([&] { return !window->isVisible(); }, 5));
    EXPECT_EQ(question(), nullptr);
}

TEST_F(EditLeaving, CtrlWClosesThePhotoLikeBack) {
    addExposure();
    QSignalSpy closed(window.get(), &NavigationController::editorClosed);
    QTest::keyClick(window->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return question() != nullptr; }, 3)) << "asks with an edit";
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return question() == nullptr; }, 3));
    EXPECT_EQ(closed.count(), 0);
    QTest::keyClick(window->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return question() != nullptr; }, 3));
    QTest::mouseClick(question()->yesButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return closed.count() == 1; }, 3));
    EXPECT_EQ(window->currentWidget(), window->grid());
    EXPECT_TRUE(window->isVisible()) << "the photo closes, not the window";
}

TEST_F(EditLeaving, EscapeCancelsTheOpenToolAndOnlyThenGoesBack) {
    QWindow* keys = window->windowHandle();
    // HDR shows its default at once, but only as a preview.
    ASSERT_TRUE(tap(editor(), "HDR"));
    EXPECT_EQ(editor()->engine().count(), 1);
    ASSERT_TRUE(editor()->fui()->toolCancelButton());
    EXPECT_EQ(editor()->fui()->toolCancelButton()->accessibleName(), qtTrId("fui_cancel"));
    QTest::keyClick(keys, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(editor()->fui()->openTool(), -1) << "Escape cancels the tool";
    EXPECT_EQ(editor()->engine().count(), 0) << "and takes back its default";
    EXPECT_EQ(question(), nullptr) << "without asking to leave";
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(editor()->fui()->menu->visibleCells().front())) << "the focus goes back to the tool";

    // A slider accepted with Enter, then the whole tool cancelled with Escape.
    ASSERT_TRUE(tap(editor(), "Adjust"));
    ASSERT_TRUE(tap(editor(), "Exposure"));
    ASSERT_TRUE(openSlider(editor()));
    openSlider(editor())->userSetValue(0.8);
    QApplication::processEvents();
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return openSlider(editor()) == nullptr; }, 3)) << "Enter accepts the slider";
    EXPECT_EQ(editor()->engine().count(), 1);
    EXPECT_TRUE(editor()->fui()->toolOkButton()->isVisible()) << "the tool's own pair shows again";
    QTest::keyClick(keys, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(editor()->fui()->openTool(), -1);
    EXPECT_EQ(editor()->engine().count(), 0);

    // The tool's cancel button does the same; its ok keeps the edit with the values shown.
    ASSERT_TRUE(tap(editor(), "Balance"));
    ASSERT_TRUE(tap(editor(), "Red"));
    openSlider(editor())->userSetValue(0.3);
    QApplication::processEvents();
    ASSERT_TRUE(tap(editor(), qtTrId("fui_ok")));
    EXPECT_EQ(editor()->engine().count(), 1);
    QTest::mouseClick(editor()->fui()->toolCancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return editor()->fui()->openTool() == -1; }, 3));
    EXPECT_EQ(editor()->engine().count(), 0);
    ASSERT_TRUE(tap(editor(), "Balance"));
    ASSERT_TRUE(tap(editor(), "Red"));
    openSlider(editor())->userSetValue(0.3);
    QApplication::processEvents();
    ASSERT_TRUE(tap(editor(), qtTrId("fui_ok")));
    QTest::mouseClick(editor()->fui()->toolOkButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return editor()->fui()->openTool() == -1; }, 3));
    ASSERT_EQ(editor()->engine().count(), 1);
    std::vector<ZrRecipeStep> kept = editor()->engine().getRecipe();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filter, "balance");
    EXPECT_DOUBLE_EQ(std::get<double>(kept[0].args.at("r")), 0.3);

    // With no tool open, Escape goes back, asking about the kept edit.
    QTest::keyClick(keys, Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return question() != nullptr; }, 3));
    QTest::keyClick(keys, Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return question() == nullptr; }, 3));
    EXPECT_EQ(editor()->engine().count(), 1);
}

TEST_F(EditLeaving, RedoAndTheHistoryListBringBackWhatUndoTookAndJumpAnywhere) {
    QWindow* keys = window->windowHandle();
    addExposure();
    ASSERT_TRUE(tap(editor(), "Rotate"));
    ASSERT_TRUE(tap(editor(), "90° right"));
    ASSERT_TRUE(tap(editor(), qtTrId("fui_ok")));
    ASSERT_TRUE(test::waitFor([&] { return editor()->fui()->openTool() == -1; }, 3));
    ASSERT_EQ(editor()->engine().count(), 2);
    const std::vector<ZrRecipeStep> edit = editor()->engine().getRecipe();
    auto stackIs = [&](size_t steps) {
        std::vector<ZrRecipeStep> now = editor()->engine().getRecipe();
        return now == std::vector<ZrRecipeStep>(edit.begin(), edit.begin() + std::ptrdiff_t(steps));
    };

    for (QKeyCombination redo : {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y}) {
        QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(test::waitFor([&] { return stackIs(1); }, 3)) << "undo";
        QTest::keyClick(keys, redo.key(), redo.keyboardModifiers());
        EXPECT_TRUE(test::waitFor([&] { return stackIs(2); }, 3)) << "redo brings the same step back";
    }

    // The list: the original at the top, every step named, the current one checked.
    auto openHistory = [&] {
        QTest::keyClick(keys, Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(test::waitFor([&] { return editor()->historyMenu() && editor()->historyMenu()->isVisible(); }, 3));
        return editor()->historyMenu();
    };
    QMenu* list = openHistory();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->accessibleName(), qtTrId("a11y_history"));
    QStringList names;
    for (QAction* action : list->actions()) names << action->text();
    EXPECT_EQ(names, (QStringList{"Original", "Adjust: Exposure", "Rotate 90° right"}));
    EXPECT_TRUE(list->actions().last()->isChecked());
    // One click on the original.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(list->actions().first()).center());
    ASSERT_TRUE(test::waitFor([&] { return stackIs(0); }, 3));

    // Nothing was lost: the list still names both, and the keyboard jumps forward again.
    list = openHistory();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->actions().size(), 3);
    EXPECT_TRUE(list->actions().first()->isChecked());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return stackIs(2); }, 3)) << "jumped to the last step";
    // Undo steps back from there, as after any change.
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return stackIs(1); }, 3));

    // The undo button's context menu is the same list; a new change replaces the undone step.
    ASSERT_TRUE(tap(editor(), "Vignette"));
    ASSERT_TRUE(tap(editor(), qtTrId("fui_ok")));
    ASSERT_TRUE(test::waitFor([&] { return editor()->engine().count() == 2; }, 3));
    QWidget* undo = editor()->topBar()->buttons[2];
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, undo->rect().center(), undo->mapToGlobal(undo->rect().center()));
    QApplication::sendEvent(undo, &rightClick);
    ASSERT_TRUE(test::waitFor([&] { return editor()->historyMenu() != nullptr; }, 3));
    names.clear();
    for (QAction* action : editor()->historyMenu()->actions()) names << action->text();
    EXPECT_EQ(names, (QStringList{"Original", "Adjust: Exposure", "Vignette 50 %"}));
    QTest::keyClick(editor()->historyMenu(), Qt::Key_Escape);
    QTest::keyClick(keys, Qt::Key_Y, Qt::ControlModifier);
    QTest::qWait(100);
    EXPECT_EQ(editor()->engine().count(), 2) << "nothing to redo after a new change";
}

}  // namespace
