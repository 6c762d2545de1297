#include "app/library/PasteDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PasteDialog::PasteDialog(const QString& sourceName, int photos, bool offersCrop, QWidget* parent) : QDialog(parent) {
    setWindowTitle(qtTrId("paste_title"));
    setAccessibleName(qtTrId("paste_title"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(qtTrId("paste_question").arg(sourceName).arg(photos), this);
    question->setWordWrap(true);
    layout->addWidget(question);
    mCrop = new QCheckBox(qtTrId("paste_include_crop"), this);
    mCrop->setAccessibleName(qtTrId("paste_include_crop"));
    mCrop->setEnabled(offersCrop);
    layout->addWidget(mCrop);
    auto* buttons = new QDialogButtonBox(this);
    mPaste = buttons->addButton(qtTrId("paste_button"), QDialogButtonBox::AcceptRole);
    mPaste->setAccessibleName(qtTrId("paste_button"));
    mPaste->setDefault(true);
    QPushButton* cancel = buttons->addButton(qtTrId("batch_cancel"), QDialogButtonBox::RejectRole);
    cancel->setAccessibleName(qtTrId("batch_cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    mPaste->setFocus();
}

bool PasteDialog::includesCrop() const {
    return mCrop->isEnabled() && mCrop->isChecked();
}
