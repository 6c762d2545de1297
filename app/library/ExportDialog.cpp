#include "app/library/ExportDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kMaxLongestSide = 16384;

}  // namespace

ExportDialog::ExportDialog(int photos, const ExportSettings& initial, QWidget* parent) : QDialog(parent) {
    setWindowTitle(qtTrId("export_title"));
    setAccessibleName(qtTrId("export_title"));
    auto* layout = new QVBoxLayout(this);
    auto* count = new QLabel(qtTrId("export_count").arg(photos), this);
    layout->addWidget(count);

    auto* form = new QFormLayout;
    mFormat = new QComboBox(this);
    mFormat->addItem(QStringLiteral("JPEG"), QStringLiteral("jpg"));
    mFormat->addItem(QStringLiteral("PNG"), QStringLiteral("png"));
    mFormat->addItem(QStringLiteral("HEIC"), QStringLiteral("heic"));
    mFormat->setCurrentIndex(std::max(0, mFormat->findData(initial.format)));
    mFormat->setAccessibleName(qtTrId("export_format"));
    form->addRow(qtTrId("export_format"), mFormat);

    mSide = new QSpinBox(this);
    mSide->setRange(0, kMaxLongestSide);
    // 0 is no number of pixels but the photo's own size.
    mSide->setSpecialValueText(qtTrId("export_side_original"));
    mSide->setSuffix(qtTrId("export_side_pixels"));
    mSide->setSingleStep(100);
    mSide->setValue(initial.longestSide);
    mSide->setAccessibleName(qtTrId("export_side"));
    form->addRow(qtTrId("export_side"), mSide);

    mQuality = new QSpinBox(this);
    mQuality->setRange(1, 100);
    mQuality->setValue(initial.quality);
    mQuality->setAccessibleName(qtTrId("export_quality"));
    form->addRow(qtTrId("export_quality"), mQuality);

    mToSrgb = new QCheckBox(qtTrId("export_to_srgb"), this);
    mToSrgb->setChecked(initial.toSrgb);
    mToSrgb->setAccessibleName(qtTrId("export_to_srgb"));
    mToSrgb->setToolTip(qtTrId("export_to_srgb_tip"));
    form->addRow(QString(), mToSrgb);

    auto* folderRow = new QHBoxLayout;
    mFolder = new QLineEdit(initial.folder, this);
    mFolder->setAccessibleName(qtTrId("export_folder"));
    // Room for a folder's path as people's folders are named.
    mFolder->setMinimumWidth(mFolder->fontMetrics().averageCharWidth() * 40);
    auto* browse = new QPushButton(qtTrId("export_browse"), this);
    browse->setAccessibleName(qtTrId("export_browse"));
    folderRow->addWidget(mFolder, 1);
    folderRow->addWidget(browse);
    form->addRow(qtTrId("export_folder"), folderRow);
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    mExport = buttons->addButton(qtTrId("export_button"), QDialogButtonBox::AcceptRole);
    mExport->setAccessibleName(qtTrId("export_button"));
    mExport->setDefault(true);
    QPushButton* cancel = buttons->addButton(qtTrId("batch_cancel"), QDialogButtonBox::RejectRole);
    cancel->setAccessibleName(qtTrId("batch_cancel"));
    layout->addWidget(buttons);

    connect(mFormat, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChanged);
    connect(browse, &QPushButton::clicked, this, &ExportDialog::chooseFolder);
    connect(mFolder, &QLineEdit::textChanged, this, &ExportDialog::updateExportButton);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    formatChanged();
    updateExportButton();
    mFormat->setFocus();
}

ExportSettings ExportDialog::settings() const {
    ExportSettings settings;
    settings.format = mFormat->currentData().toString();
    settings.longestSide = mSide->value();
    settings.quality = mQuality->value();
    settings.toSrgb = mToSrgb->isChecked();
    settings.folder = QDir::cleanPath(mFolder->text().trimmed());
    return settings;
}

void ExportDialog::formatChanged() {
    // PNG is lossless: it has no quality to choose.
    mQuality->setEnabled(mFormat->currentData().toString() != QStringLiteral("png"));
}

void ExportDialog::chooseFolder() {
    auto* dialog = new QFileDialog(this, qtTrId("export_folder"), mFolder->text());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) { mFolder->setText(folder); });
    dialog->open();
}

void ExportDialog::updateExportButton() {
    // A folder is the one thing an export cannot do without; one that is missing is made.
    mExport->setEnabled(QDir::isAbsolutePath(mFolder->text().trimmed()));
}
