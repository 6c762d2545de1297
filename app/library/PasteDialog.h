#pragma once

// The question before a paste: which edit goes on how many photos, with "Include crop" (off
// unless asked; only offered when the edit frames the picture, EditClipboard.h).

#include <QDialog>

class QCheckBox;
class QPushButton;

class PasteDialog : public QDialog {
    Q_OBJECT

public:
    PasteDialog(const QString& sourceName, int photos, bool offersCrop, QWidget* parent = nullptr);

    bool includesCrop() const;
    QCheckBox* cropBox() const { return mCrop; }
    QPushButton* pasteButton() const { return mPaste; }

private:
    QCheckBox* mCrop = nullptr;
    QPushButton* mPaste = nullptr;
};
