#include "app/library/GridActions.h"

#include <algorithm>
#include <set>

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include "app/base/ErrorLog.h"
#include "app/edit/RecipeFile.h"
#include "app/library/BatchProgress.h"
#include "app/library/ExportDialog.h"
#include "app/library/PasteDialog.h"
#include "app/library/PasteEdit.h"
#include "app/library/PhotoBatchJob.h"
#include "app/library/PhotoExport.h"
#include "app/library/PhotoGridModel.h"
#include "app/library/PhotoLibrary.h"

namespace {

// A summary names this many failures at most; every one is in the error log.
constexpr qsizetype kListedFailures = 20;

QString listed(const QStringList& lines) {
    QString text = lines.mid(0, kListedFailures).join('\n');
    if (lines.size() > kListedFailures) text += '\n' + qtTrId("batch_summary_more").arg(lines.size() - kListedFailures);
    return text;
}

}  // namespace

int GridActions::concurrentChildren() {
    // Each child renders on its own processor rasteriser; a quarter of the cores leaves the rest
    // to the window and the thumbnails.
    return std::clamp(QThread::idealThreadCount() / 4, 1, 4);
}

GridActions::GridActions(QAbstractItemView* grid, PhotoGridModel* model, PhotoLibrary& library, QWidget* dialogParent)
    : QObject(grid), mGrid(grid), mModel(model), mLibrary(library),
      mProgram(QCoreApplication::applicationFilePath()), mDialogParent(dialogParent) {
    auto add = [this](const QString& text, const QKeySequence& key, auto slot) {
        auto* action = new QAction(text, mGrid);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        mGrid->addAction(action);
        return action;
    };
    mCopy = add(qtTrId("grid_copy_edit"), QKeySequence(Qt::CTRL | Qt::Key_C), &GridActions::copyEdit);
    mPaste = add(qtTrId("grid_paste_edit"), QKeySequence(Qt::CTRL | Qt::Key_V), &GridActions::pasteEdit);
    mUndo = add(qtTrId("grid_undo_paste"), QKeySequence(Qt::CTRL | Qt::Key_Z), &GridActions::undoPaste);
    mExport = add(qtTrId("grid_export"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), &GridActions::exportSelection);
    updateActions();
}

GridActions::~GridActions() {
    // The children go before the dialogs that show them.
    delete mJob.data();
}

std::vector<Photo> GridActions::selection() const {
    std::set<int> rows;
    if (QItemSelectionModel* selected = mGrid->selectionModel())
        for (const QModelIndex& index : selected->selectedIndexes()) rows.insert(index.row());
    if (rows.empty() && mGrid->currentIndex().isValid()) rows.insert(mGrid->currentIndex().row());
    std::vector<Photo> photos;
    for (int row : rows)
        if (const Photo* photo = mModel->photoAt(row)) photos.push_back(*photo);
    return photos;
}

void GridActions::updateActions() {
    const bool idle = !mJob;
    mPaste->setEnabled(idle && mCopied.has_value());
    mUndo->setEnabled(idle && !mPasted.empty());
    mExport->setEnabled(idle);
}

void GridActions::copyEdit() {
    const QModelIndex current = mGrid->currentIndex();
    const Photo* photo = current.isValid() ? mModel->photoAt(current.row()) : nullptr;
    if (!photo) return;
    EditCopy copy = copyEditOf(photo->path, photo->displayName());
    if (!copy.edit) {
        showMessage(qtTrId("grid_copy_edit"), copy.failure);
        return;
    }
    mCopied = std::move(copy.edit);
    updateActions();
}

void GridActions::pasteEdit() {
    if (!mCopied || mJob || mPasteDialog) return;
    std::vector<Photo> photos = selection();
    if (photos.empty()) return;
    mPasteDialog = new PasteDialog(mCopied->sourceName, int(photos.size()), hasFramingSteps(mCopied->steps), mDialogParent);
    connect(mPasteDialog, &QDialog::finished, mPasteDialog, &QObject::deleteLater);
    connect(mPasteDialog, &QDialog::accepted, this, [this, photos] { startPaste(photos, mPasteDialog->includesCrop()); });
    mPasteDialog->open();
}

void GridActions::startPaste(const std::vector<Photo>& photos, bool includeCrop) {
    const std::vector<ZrRecipeStep> steps = stepsToPaste(mCopied->steps, includeCrop);
    if (steps.empty()) {
        showMessage(qtTrId("paste_title"), qtTrId("msg_paste_nothing"));
        return;
    }
    const QString folder = mLibrary.saveFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        errorLog("GridActions", "Unable to create the save folder " + folder.toStdString());
        showMessage(qtTrId("paste_title"), qtTrId("msg_err_save_folder"));
        return;
    }
    if (!mRecipes) mRecipes = std::make_unique<QTemporaryDir>();
    const QString recipe = mRecipes->filePath(QStringLiteral("paste-%1.json").arg(++mRecipeCount));
    QString error;
    if (!mRecipes->isValid() || !writeRecipeFile(recipe, steps, &error)) {
        errorLog("GridActions", "Unable to write the pasted recipe: " + error.toStdString());
        showMessage(qtTrId("paste_title"), qtTrId("msg_err_paste_recipe").arg(error));
        return;
    }
    runBatch(Kind::paste, pasteTasks(photos, recipe, folder));
}

void GridActions::exportSelection() {
    if (mJob || mExportDialog) return;
    std::vector<Photo> photos = selection();
    if (photos.empty()) return;
    mExportDialog = new ExportDialog(int(photos.size()), ExportSettings::remembered(), mDialogParent);
    connect(mExportDialog, &QDialog::finished, mExportDialog, &QObject::deleteLater);
    connect(mExportDialog, &QDialog::accepted, this, [this, photos] { startExport(photos); });
    mExportDialog->open();
}

void GridActions::startExport(const std::vector<Photo>& photos) {
    const ExportSettings settings = mExportDialog->settings();
    settings.remember();
    if (!QDir().mkpath(settings.folder)) {
        showMessage(qtTrId("export_title"), qtTrId("msg_err_export_folder").arg(settings.folder));
        return;
    }
    runBatch(Kind::exporting, exportTasks(photos, settings));
}

void GridActions::runBatch(Kind kind, std::vector<BatchTask> tasks) {
    const int total = int(tasks.size());
    mJob = new PhotoBatchJob(mProgram, std::move(tasks), concurrentChildren(), this);
    mProgress = new BatchProgress(qtTrId(kind == Kind::paste ? "paste_running" : "export_running"), total, mDialogParent);
    mProgress->setAttribute(Qt::WA_DeleteOnClose);
    connect(mProgress, &BatchProgress::cancelRequested, mJob, &PhotoBatchJob::cancel);
    connect(mJob, &PhotoBatchJob::progressed, mProgress, &BatchProgress::setDone);
    connect(mJob, &PhotoBatchJob::finished, this, [this, kind] { batchEnded(kind); });
    updateActions();
    mProgress->show();
    mJob->start();
}

void GridActions::batchEnded(Kind kind) {
    PhotoBatchJob* job = mJob;
    mJob = nullptr;
    if (mProgress) mProgress->close();
    QStringList failures;
    std::vector<CreatedFile> created;
    int written = 0;
    int cancelled = 0;
    for (size_t i = 0; i < job->outcomes().size(); ++i) {
        const BatchOutcome& outcome = job->outcomes()[i];
        switch (outcome.state) {
        case BatchOutcome::State::written:
            ++written;
            if (std::optional<CreatedFile> file = CreatedFile::of(outcome.path)) created.push_back(*file);
            break;
        case BatchOutcome::State::failed:
            failures << job->tasks()[i].name + QStringLiteral(": ") + outcome.cause;
            errorLog("GridActions", (job->tasks()[i].name + QStringLiteral(": ") + outcome.cause).toStdString());
            break;
        case BatchOutcome::State::cancelled:
        case BatchOutcome::State::pending:
            ++cancelled;
            break;
        }
    }
    const int total = int(job->outcomes().size());
    job->deleteLater();
    if (kind == Kind::paste && !created.empty()) mPasted.push_back(std::move(created));
    if (kind == Kind::paste) mLibrary.refresh();
    updateActions();
    QString text = qtTrId("batch_summary_written").arg(written).arg(total);
    if (cancelled > 0) text += '\n' + qtTrId("batch_summary_cancelled").arg(cancelled);
    if (!failures.isEmpty()) text += QStringLiteral("\n\n") + qtTrId("batch_summary_failed") + '\n' + listed(failures);
    showMessage(qtTrId(kind == Kind::paste ? "paste_title" : "export_title"), text);
    emit batchFinished();
}

void GridActions::undoPaste() {
    if (mJob || mPasted.empty()) return;
    std::vector<CreatedFile> files = std::move(mPasted.back());
    mPasted.pop_back();
    UndoOutcome outcome = trashCreatedFiles(files);
    mLibrary.refresh();
    updateActions();
    QString text = qtTrId("undo_summary").arg(outcome.trashed.size());
    for (const QString& left : outcome.left) errorLog("GridActions", "Left after the take-back: " + left.toStdString());
    if (!outcome.left.isEmpty()) text += QStringLiteral("\n\n") + qtTrId("undo_summary_left") + '\n' + listed(outcome.left);
    showMessage(qtTrId("grid_undo_paste"), text);
}

void GridActions::showMessage(const QString& title, const QString& text) {
    if (mMessage) mMessage->close();
    mMessage = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, mDialogParent);
    mMessage->setAttribute(Qt::WA_DeleteOnClose);
    mMessage->setAccessibleName(title);
    mMessage->setAccessibleDescription(text);
    mMessage->open();
}
