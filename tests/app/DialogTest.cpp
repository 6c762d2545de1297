// The question dialog and the transient bubbles in a real window, driven by real key events and
// the event loop's own timers.

#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>

#include "app/base/DlgAsk.h"
#include "app/base/DlgBubble.h"
#include "tests/app/QtTestEnvironment.h"

namespace {

class Owner : public DlgDelegate {
public:
    void dismissDlg() override { ++dismissed; }
    int dismissed = 0;
};

class DlgInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::renderContext()) << test::renderContextError().toStdString();
        screen.resize(400, 600);
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    }

    QWidget screen;
};

TEST_F(DlgInWindow, EnterOnAFreshQuestionAnswersTheSafeNo) {
    Owner owner;
    std::vector<bool> answers;
    DlgAsk* question = DlgAsk::show(&owner, &screen, "Move this photo to the trash?",
                                    [&answers](bool yes) { answers.push_back(yes); });
    QApplication::processEvents();
    ASSERT_EQ(screen.focusWidget(), question->noButton);
    QTest::keyClick(screen.focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(owner.dismissed, 1);
    delete question;
}

TEST_F(DlgInWindow, BubbleStaysFullyShownOneAndAHalfSecondsThenFadesInAFifth) {
    DlgHint hint(&screen);
    QElapsedTimer clock;
    clock.start();
    hint.showText("Pinch to zoom");
    auto* effect = static_cast<QGraphicsOpacityEffect*>(hint.graphicsEffect());
    QTest::qWait(1300);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(effect->opacity(), 1.0);
    auto* fade = hint.findChild<QPropertyAnimation*>();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 200);
    ASSERT_TRUE(test::waitFor([&] { return !hint.isVisible(); }, 3));
    EXPECT_GE(clock.elapsed(), 1450);
}

}  // namespace
