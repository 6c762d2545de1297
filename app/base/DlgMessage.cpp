#include "app/base/DlgMessage.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

DlgMessage* DlgMessage::show(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void()> completion) {
    auto* dialog = new DlgMessage(owner, view, text, std::move(completion));
    dialog->QWidget::show();
    dialog->raise();
    dialog->button->setFocus();
    return dialog;
}

DlgMessage::DlgMessage(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void()> completion)
    : Dlg(owner, view), mCompletion(std::move(completion)) {
    setAccessibleName(text);
    mLabel = makeLabel(text);
    button = makeButton(qtTrId("dismiss"));
    connect(button, &QPushButton::clicked, this, &DlgMessage::onDismiss);
    relayout();
}

void DlgMessage::relayout() {
    QSize label = wrapLabel(mLabel);
    QSize buttonSize = button->sizeHint();
    int w = label.width();
    int h = int(1.6 * (label.height() + buttonSize.height()));
    centre(QSize(w, int(1.1 * h)));
    int top = (height() - h) / 2;
    // A text of many lines takes the room it needs; the button keeps the rest.
    int labelArea = std::max(h / 2, label.height());
    mLabel->setGeometry(0, top, w, labelArea);
    button->setGeometry(0, top + labelArea, w, h - labelArea);
}

void DlgMessage::onDismiss() {
    // The flag is set before the completion runs, so a repeated press or a nested call cannot run
    // it twice.
    if (mAnswered) return;
    mAnswered = true;
    if (mCompletion) mCompletion();
    mCompletion = nullptr;
    if (delegate) delegate->dismissDlg();
}

void DlgMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        onDismiss();
        return;
    }
    Dlg::keyPressEvent(event);
}
