#pragma once

// The grid's actions on several photos at once, in its context menu and on its keys:
//   Ctrl+C          copy the edit of the current photo (one that Tessel saved, EditClipboard.h)
//   Ctrl+V          paste it on the selection, after a question with "Include crop"
//   Ctrl+Z          take the last paste back: its files go to the trash (BatchUndo.h)
//   Ctrl+Shift+E    export the selection (ExportDialog.h, PhotoExport.h)
// A paste or an export runs in child processes of the tessel binary (PhotoBatchJob.h) with a
// progress dialog and Cancel, and ends with a summary that names each failure and its cause.
// One batch runs at a time.

#include <memory>
#include <optional>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/library/BatchProgress.h"
#include "app/library/BatchUndo.h"
#include "app/library/EditClipboard.h"
#include "app/library/ExportDialog.h"
#include "app/library/PasteDialog.h"
#include "app/library/Photo.h"
#include "app/library/PhotoBatchJob.h"

class PhotoGridModel;
class PhotoLibrary;
class QAbstractItemView;
class QAction;
class QTemporaryDir;
class QWidget;
struct BatchTask;

class GridActions : public QObject {
    Q_OBJECT

public:
    // The actions go onto grid. The work is done by `apply` of this very program, as the
    // application starts its library helpers, unless setTesselProgram names another.
    GridActions(QAbstractItemView* grid, PhotoGridModel* model, PhotoLibrary& library, QWidget* dialogParent);
    ~GridActions() override;

    void setTesselProgram(const QString& program) { mProgram = program; }
    const QString& tesselProgram() const { return mProgram; }

    void copyEdit();
    void pasteEdit();
    void undoPaste();
    void exportSelection();

    QAction* copyAction() const { return mCopy; }
    QAction* pasteAction() const { return mPaste; }
    QAction* undoAction() const { return mUndo; }
    QAction* exportAction() const { return mExport; }
    const std::optional<CopiedEdit>& copied() const { return mCopied; }
    // What is shown now, if anything: the paste question, the export dialog, the progress, the
    // last message or summary.
    PasteDialog* pasteDialog() const { return mPasteDialog; }
    ExportDialog* exportDialog() const { return mExportDialog; }
    BatchProgress* progress() const { return mProgress; }
    PhotoBatchJob* job() const { return mJob; }
    QMessageBox* message() const { return mMessage; }

    // At most this many children at once.
    static int concurrentChildren();

signals:
    // A batch ended and its summary is shown.
    void batchFinished();

private:
    enum class Kind { paste, exporting };
    std::vector<Photo> selection() const;
    void startPaste(const std::vector<Photo>& photos, bool includeCrop);
    void startExport(const std::vector<Photo>& photos);
    void runBatch(Kind kind, std::vector<BatchTask> tasks);
    void batchEnded(Kind kind);
    void showMessage(const QString& title, const QString& text);
    void updateActions();

    QAbstractItemView* mGrid;
    PhotoGridModel* mModel;
    PhotoLibrary& mLibrary;
    QString mProgram;
    QWidget* mDialogParent;
    QAction* mCopy = nullptr;
    QAction* mPaste = nullptr;
    QAction* mUndo = nullptr;
    QAction* mExport = nullptr;
    std::optional<CopiedEdit> mCopied;
    // The files of each paste, the latest last.
    std::vector<std::vector<CreatedFile>> mPasted;
    std::unique_ptr<QTemporaryDir> mRecipes;
    int mRecipeCount = 0;
    QPointer<PasteDialog> mPasteDialog;
    QPointer<ExportDialog> mExportDialog;
    QPointer<BatchProgress> mProgress;
    QPointer<PhotoBatchJob> mJob;
    QPointer<QMessageBox> mMessage;
};
