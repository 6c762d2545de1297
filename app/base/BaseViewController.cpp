/*
 * Gives a screen its busy overlay, its alerts, and its hooks for orientation and application
 * state. The signals connected in the constructor end in virtual methods that a subclass
 * overrides. The overlay exists only after setupBusyOverlay; until then busyOn and busyOff change
 * just the flag, and a resize skips the layout. The alert methods share presentAlert, add their
 * own buttons and open the box without blocking, so the answer arrives through its finished
 * signal.
 */
#include "app/base/BaseViewController.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "app/base/Color.h"
#include "app/base/Spinner.h"

BaseViewController::BaseViewController(QWidget* parent)
    : QWidget(parent), mOrientationSource(&OrientationSource::current()) {
    setAutoFillBackground(true);
    connect(mOrientationSource, &OrientationSource::orientationChanged, this,
            [this](OrientationSource::Device device) { didChangeOrientation(device); });
    // Hidden or suspended counts as background and active as foreground, while the inactive state
    // calls neither hook. The foreground hook can therefore run with no background call before it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            applicationDidEnterBackground();
        else if (state == Qt::ApplicationActive)
            applicationWillEnterForeground();
    });
}

void BaseViewController::setupBusyOverlay(int topInset, int bottomInset) {
    mTopInset = topInset;
    mBottomInset = bottomInset;
    mBusyOverlay = new QWidget(this);
    mBusyOverlay->setObjectName("busyOverlay");
    mBusyOverlay->setAutoFillBackground(true);
    QPalette palette = mBusyOverlay->palette();
    palette.setColor(QPalette::Window, Color::overlay.qcolor());
    mBusyOverlay->setPalette(palette);
    mBusySpinner = new Spinner(mBusyOverlay);
    mBusySpinner->hide();
    mBusyOverlay->hide();
    layoutBusyOverlay();
}

void BaseViewController::layoutBusyOverlay() {
    if (!mBusyOverlay) return;
    // A screen 600 high with insets of 48 and 48 gets an overlay 504 high, starting at y = 48. The
    // lower bound of 0 covers a screen shorter than its two insets.
    mBusyOverlay->setGeometry(0, mTopInset, width(), std::max(0, height() - mTopInset - mBottomInset));
    QSize spinner = mBusySpinner->sizeHint();
    mBusySpinner->setGeometry((mBusyOverlay->width() - spinner.width()) / 2,
                              (mBusyOverlay->height() - spinner.height()) / 2, spinner.width(), spinner.height());
}

// Calls do not nest: a second busyOn changes nothing, and one busyOff ends the busy state however
// many calls came before it.
void BaseViewController::busyOn() {
    if (!mIsBusy && mBusyOverlay) {
        mBusyOverlay->show();
        mBusyOverlay->raise();
        mBusySpinner->start();
    }
    mIsBusy = true;
}

void BaseViewController::busyOff() {
    if (mIsBusy && mBusyOverlay) {
        mBusySpinner->stop();
        mBusyOverlay->hide();
    }
    mIsBusy = false;
}

QMessageBox* BaseViewController::presentAlert(const QString& message) {
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setText(message);
    alert->setAccessibleName(message);
    // The box deletes itself on closing; the QPointer then becomes null, so lastAlert() does not
    // dangle.
    mLastAlert = alert;
    return alert;
}

void BaseViewController::showAlert(const QString& message, std::function<void()> completion) {
    QMessageBox* alert = presentAlert(message);
    QPushButton* dismiss = alert->addButton(qtTrId("dismiss"), QMessageBox::AcceptRole);
    alert->setEscapeButton(dismiss);
    connect(alert, &QMessageBox::finished, this, [completion] {
        if (completion) completion();
    });
    alert->open();
}

void BaseViewController::showSettingsAlert(const QString& message) {
    QMessageBox* alert = presentAlert(message);
    alert->addButton(qtTrId("settings"), QMessageBox::AcceptRole);
    // The box has a single button, so finishing it in whatever way asks for the settings.
    connect(alert, &QMessageBox::finished, this, [this] { emit settingsRequested(); });
    alert->open();
}

void BaseViewController::showSettingsDismissAlert(const QString& message, std::function<void()> completion) {
    QMessageBox* alert = presentAlert(message);
    QPushButton* settings = alert->addButton(qtTrId("settings"), QMessageBox::AcceptRole);
    QPushButton* dismiss = alert->addButton(qtTrId("dismiss"), QMessageBox::RejectRole);
    alert->setEscapeButton(dismiss);
    connect(alert, &QMessageBox::finished, this, [this, alert, settings, completion] {
        // Escape counts as dismiss, so the completion, if there is one, runs for any outcome but
        // the settings button.
        if (alert->clickedButton() == settings)
            emit settingsRequested();
        else if (completion)
            completion();
    });
    alert->open();
}

void BaseViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBusyOverlay();
}

void BaseViewController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}
