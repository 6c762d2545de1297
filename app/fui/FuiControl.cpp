#include "app/fui/FuiControl.h"

#include <QShortcut>

#include "app/fui/Fui.h"
#include "app/fui/FuiButton.h"
#include "app/fui/FuiDelegate.h"
#include "app/fui/FuiDim.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiWidget.h"

FuiControl::FuiControl(Fui* fui, FuiWidget* widget, FuiFilter* filter, int controlIndex)
    : fui(fui), widget(widget), filter(filter), controlIndex(controlIndex) {
    cancel = new FuiButton("fui_cancel", qtTrId("fui_cancel"), fuiMain());
    ok = new FuiButton("fui_ok", qtTrId("fui_ok"), fuiMain());
    cancel->hide();
    ok->hide();
}

FuiControl::~FuiControl() = default;

void FuiControl::dropView(QWidget* view) {
    // Later: the view may be the one whose click is closing the control.
    if (!view) return;
    // Hidden at once, because deleteLater leaves the view alive until the event loop gets to it.
    view->hide();
    view->deleteLater();
}

void FuiControl::setSubviewRotation(double degrees) {
    mSubviewRotation = degrees;
    if (cancel) cancel->setRotation(degrees);
    if (ok) ok->setRotation(degrees);
}

void FuiControl::setup(bool landscape) {
    isLandscapeMode = landscape;
    if (filter->entry().controlTitleStyle == ControlTitleStyle::hint && filter->delegate)
        filter->delegate->showFuiTitle(filter->control(controlIndex).title);
}

void FuiControl::removeViews() {
    ++mAnswers;
    mOkKey.reset();
    mEnterKey.reset();
    mCancelKey.reset();
    dropView(cancel);
    dropView(ok);
}

void FuiControl::onCancel() {
    ++mAnswers;
    widget->controlDone(false);
}

void FuiControl::onOk() {
    ++mAnswers;
    widget->controlDone(true);
}

FuiPanel* FuiControl::fuiMain() const { return fui->fuiMain; }

FuiPanel* FuiControl::fuiSub() const { return fui->fuiSub; }

QRect FuiControl::controlArea() const {
    QRect bar = fuiMain()->rect();
    // With a bar 400 pixels wide and buttons of 68 (48 + 20), the area starts at 68 and is 264
    // wide.
    return bar.adjusted(FuiDim::buttonWidth, 0, -FuiDim::buttonWidth, 0);
}

void FuiControl::setupButtonFrame() {
    cancel->setRotation(mSubviewRotation);
    ok->setRotation(mSubviewRotation);
    connect(cancel, &QAbstractButton::clicked, this, [this] { onCancel(); });
    connect(ok, &QAbstractButton::clicked, this, [this] { onOk(); });
    // Queued, so that the control can be closed from inside its own key handling. A key acts
    // on the state it was pressed in: one queued behind a key that already answered (key
    // repeat, a busy GUI thread) would otherwise answer again, for the tool's next state.
    auto shortcut = [this](QKeySequence key, void (FuiControl::*action)()) {
        auto made = std::make_unique<QShortcut>(key, fuiMain()->window());
        connect(made.get(), &QShortcut::activated, this, [this, action] {
            int pressedAt = mAnswers;
            QMetaObject::invokeMethod(
                this, [this, action, pressedAt] {
                    if (pressedAt == mAnswers) (this->*action)();
                },
                Qt::QueuedConnection);
        });
        return made;
    };
    mOkKey = shortcut(QKeySequence(Qt::Key_Return), &FuiControl::onOk);
    mEnterKey = shortcut(QKeySequence(Qt::Key_Enter), &FuiControl::onOk);
    mCancelKey = shortcut(QKeySequence(Qt::Key_Escape), &FuiControl::onCancel);
    auto placeButtons = [this] {
        QRect bar = fuiMain()->rect();
        cancel->setGeometry(0, 0, FuiDim::buttonWidth, bar.height());
        ok->setGeometry(bar.width() - FuiDim::buttonWidth, 0, FuiDim::buttonWidth, bar.height());
    };
    connect(fuiMain(), &FuiPanel::resized, cancel, placeButtons);
    placeButtons();
    cancel->show();
    ok->show();
    cancel->raise();
    ok->raise();
}

void FuiControl::followPanels() {
    connect(fuiMain(), &FuiPanel::resized, this, [this] { place(); });
    connect(fuiSub(), &FuiPanel::resized, this, [this] { place(); });
    place();
}
