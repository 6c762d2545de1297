#pragma once

// The screen after a save: the saved photo, the caption "saved" and four buttons, delete,
// share, recipe and done. Share offers copying the image, opening it with the default
// application and showing it in the file manager; recipe exports the edit as a recipe file, as
// Ctrl+E does in the editor; delete moves the photo to the trash after a question (never
// removes it for good); delete and done return to the grid (finished).
//
// The photo is decoded through the engine's codecs off the GUI thread: shown once it is ready,
// copied (Copy Image) at full size while the busy overlay turns.
//
// A line at the top names the saved file and its folder, with "Show in Folder" beside it (the
// file manager showing the file, as the share menu's entry does).
//
// Keyboard: Delete asks to trash the photo, Ctrl+E exports the recipe, Escape is done, Tab moves
// between the buttons.

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>

#include "app/base/BaseViewController.h"
#include "app/base/Dlg.h"
#include "engine/api/ZrRecipe.h"

class QLabel;
class QMenu;
class QPushButton;
class TouchableImageView;

class SavedViewController : public BaseViewController, public DlgDelegate {
    Q_OBJECT

public:
    explicit SavedViewController(QWidget* parent = nullptr);

    // Shows the saved photo; finished at once (queued) when it is not there. recipe: the edit
    // it was saved with; without one there is nothing to export.
    void present(const QString& path, std::optional<std::vector<ZrRecipeStep>> recipe = std::nullopt);
    const QString& path() const { return mPath; }

    void onShare();
    void onDelete();
    void onDone();
    // Asks where to export the recipe (the recipe button, Ctrl+E).
    void onExportRecipe();
    // The edit as a recipe file; false (a message shown) when there is none or it cannot be written.
    bool exportRecipe(const QString& path);
    QWidget* exportDialog() const { return mExportDialog; }

    void copyImage();
    void openWithDefaultApplication();
    void showInFileManager();

    TouchableImageView* shareButton = nullptr;
    TouchableImageView* deleteButton = nullptr;
    TouchableImageView* recipeButton = nullptr;
    TouchableImageView* doneButton = nullptr;
    QLabel* text = nullptr;
    // "DSCN0021-edit.jpg in /home/me/Pictures/Tessel".
    QLabel* location = nullptr;
    QPushButton* showFolderButton = nullptr;
    QMenu* shareMenu() const { return mShareMenu; }
    Dlg* dialog() const { return mDlg; }

    void dismissDlg() override;

signals:
    void finished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void goBack() override;

private:
    void decode(int maxSide, std::function<void(const QImage&)> done);
    void layoutScreen();
    QRect imageArea() const;

    QString mPath;
    QImage mImage;
    // Counts the decodes asked for: only the latest one's image is used.
    int mDecodes = 0;
    QWidget* mLocationBar = nullptr;
    QString mLocationText;
    QWidget* mBottomContainer = nullptr;
    QWidget* mButtonsContainer = nullptr;
    QMenu* mShareMenu = nullptr;
    Dlg* mDlg = nullptr;
    std::optional<std::vector<ZrRecipeStep>> mRecipe;
    QPointer<QWidget> mExportDialog;
};
