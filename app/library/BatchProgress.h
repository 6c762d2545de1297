#pragma once

// The progress of a batch over the grid: what runs, a bar of the photos done, and Cancel
// (Escape too). Not modal: the grid stays usable while the children work.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class BatchProgress : public QDialog {
    Q_OBJECT

public:
    BatchProgress(const QString& title, int total, QWidget* parent = nullptr);

    void setDone(int done, int total);
    QProgressBar* bar() const { return mBar; }
    QPushButton* cancelButton() const { return mCancel; }

signals:
    void cancelRequested();

private:
    QString mTitle;
    QLabel* mLabel = nullptr;
    QProgressBar* mBar = nullptr;
    QPushButton* mCancel = nullptr;
};
