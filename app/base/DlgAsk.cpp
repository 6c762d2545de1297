#include "app/base/DlgAsk.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

DlgAsk* DlgAsk::show(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void(bool)> completion) {
    auto* dialog = new DlgAsk(owner, view, text, std::move(completion));
    dialog->QWidget::show();
    dialog->raise();
    // The questions ask to delete or to discard: Enter, pressed on a reflex, must not do it.
    dialog->noButton->setFocus();
    return dialog;
}

DlgAsk::DlgAsk(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void(bool)> completion)
    : Dlg(owner, view), mCompletion(std::move(completion)) {
    setAccessibleName(text);
    mLabel = makeLabel(text);
    noButton = makeButton(qtTrId("no"));
    yesButton = makeButton(qtTrId("yes"));
    connect(yesButton, &QPushButton::clicked, this, &DlgAsk::onYes);
    connect(noButton, &QPushButton::clicked, this, &DlgAsk::onNo);
    setTabOrder(noButton, yesButton);
    relayout();
}

void DlgAsk::relayout() {
    QSize label = wrapLabel(mLabel);
    QSize button = yesButton->sizeHint();
    int w = label.width();
    int h = int(1.6 * (label.height() + button.height()));
    centre(QSize(w, int(1.1 * h)));
    int top = (height() - h) / 2;
    int buttonsHeight = int(0.4 * h);
    mLabel->setGeometry(0, top, w, h - buttonsHeight);
    noButton->setGeometry(0, top + h - buttonsHeight, w / 2, buttonsHeight);
    yesButton->setGeometry(w / 2, top + h - buttonsHeight, w - w / 2, buttonsHeight);
}

void DlgAsk::onYes() {
    answer(true);
}

void DlgAsk::onNo() {
    answer(false);
}

void DlgAsk::answer(bool yes) {
    // A second press while the dialog is being removed finds no completion.
    std::function<void(bool)> completion = std::move(mCompletion);
    mCompletion = nullptr;
    if (!completion) return;
    // The completion must not delete the dialog directly, since delegate is read after it returns.
    completion(yes);
    if (delegate) delegate->dismissDlg();
}

void DlgAsk::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        onNo();
        return;
    }
    Dlg::keyPressEvent(event);
}
