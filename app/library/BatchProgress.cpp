#include "app/library/BatchProgress.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

BatchProgress::BatchProgress(const QString& title, int total, QWidget* parent) : QDialog(parent), mTitle(title) {
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    mLabel = new QLabel(this);
    layout->addWidget(mLabel);
    mBar = new QProgressBar(this);
    mBar->setAccessibleName(qtTrId("batch_progress"));
    mBar->setMinimumWidth(mBar->fontMetrics().averageCharWidth() * 40);
    layout->addWidget(mBar);
    mCancel = new QPushButton(qtTrId("batch_cancel"), this);
    mCancel->setAccessibleName(qtTrId("batch_cancel"));
    layout->addWidget(mCancel, 0, Qt::AlignRight);
    connect(mCancel, &QPushButton::clicked, this, &BatchProgress::cancelRequested);
    // Escape and the window's close ask for the cancel; the owner closes the dialog.
    connect(this, &QDialog::rejected, this, &BatchProgress::cancelRequested);
    setDone(0, total);
    mCancel->setFocus();
}

void BatchProgress::setDone(int done, int total) {
    mBar->setRange(0, std::max(total, 1));
    mBar->setValue(done);
    const QString text = qtTrId("batch_done").arg(done).arg(total);
    mLabel->setText(text);
    mBar->setAccessibleDescription(text);
}
