/*
 * Shows a running spinner beside a text, centred in a view, until its owner removes it.
 */
#include "app/base/DlgSaving.h"

#include <QLabel>

#include "app/base/Spinner.h"

DlgSaving* DlgSaving::show(DlgDelegate* owner, QWidget* view) {
    auto* dialog = new DlgSaving(owner, view);
    dialog->QWidget::show();
    dialog->raise();
    return dialog;
}

DlgSaving::DlgSaving(DlgDelegate* owner, QWidget* view) : Dlg(owner, view) {
    setAccessibleName(qtTrId("saving"));
    spinner = new Spinner(this);
    mLabel = makeLabel(qtTrId("saving"));
    mLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    relayout();
    spinner->start();
}

void DlgSaving::relayout() {
    QSize s = spinner->sizeHint();
    QSize l = mLabel->sizeHint();
    // With a 40 x 40 spinner and a label 100 wide, the dialog is 200 x 80 and the stack 160 wide,
    // starting at 20. The right-aligned text leaves half a spinner's width, 20, as the gap.
    centre(QSize(int(l.width() + 2.5 * s.width()), 2 * s.height()));
    int stackWidth = int(l.width() + 1.5 * s.width());
    int left = (width() - stackWidth) / 2;
    int top = (height() - s.height()) / 2;
    spinner->setGeometry(left, top, s.width(), s.height());
    mLabel->setGeometry(left + s.width(), top, stackWidth - s.width(), s.height());
}
