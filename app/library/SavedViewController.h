#pragma once

// The screen after a save: the saved photo, the caption "saved" and three buttons, delete,
// share and done. Share offers copying the image, opening it with the default application and
// showing it in the file manager; delete moves the photo to the trash after a question (never
// removes it for good); delete and done return to the grid (finished).
//
// Keyboard: Delete asks to trash the photo, Escape is done, Tab moves between the buttons.

#include "app/base/BaseViewController.h"
#include "app/base/Dlg.h"

class QLabel;
class QMenu;
class TouchableImageView;

class SavedViewController : public BaseViewController, public DlgDelegate {
    Q_OBJECT

public:
    explicit SavedViewController(QWidget* parent = nullptr);

    // Shows the saved photo; finished at once (queued) when it is not there.
    void present(const QString& path);
    const QString& path() const { return mPath; }

    void onShare();
    void onDelete();
    void onDone();

    void copyImage();
    void openWithDefaultApplication();
    void showInFileManager();

    TouchableImageView* shareButton = nullptr;
    TouchableImageView* deleteButton = nullptr;
    TouchableImageView* doneButton = nullptr;
    QLabel* text = nullptr;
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
    void layoutScreen();
    QRect imageArea() const;

    QString mPath;
    QImage mImage;
    QWidget* mBottomContainer = nullptr;
    QWidget* mButtonsContainer = nullptr;
    QMenu* mShareMenu = nullptr;
    Dlg* mDlg = nullptr;
};
