#pragma once

// Where and how the selected photos are exported: the format (JPEG, PNG, HEIC), the longest
// side ("Original" or a number of pixels), the quality (of JPEG and HEIC; PNG is lossless) and the destination folder, each
// starting from the last export's choice (PhotoExport.h).

#include <QDialog>

#include "app/library/PhotoExport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class ExportDialog : public QDialog {
    Q_OBJECT

public:
    ExportDialog(int photos, const ExportSettings& initial, QWidget* parent = nullptr);

    ExportSettings settings() const;

    QComboBox* formatBox() const { return mFormat; }
    QSpinBox* sideBox() const { return mSide; }
    QSpinBox* qualityBox() const { return mQuality; }
    QCheckBox* toSrgbBox() const { return mToSrgb; }
    QLineEdit* folderEdit() const { return mFolder; }
    QPushButton* exportButton() const { return mExport; }

private:
    void formatChanged();
    void chooseFolder();
    void updateExportButton();

    QComboBox* mFormat = nullptr;
    QSpinBox* mSide = nullptr;
    QSpinBox* mQuality = nullptr;
    QCheckBox* mToSrgb = nullptr;
    QLineEdit* mFolder = nullptr;
    QPushButton* mExport = nullptr;
};
