#pragma once

// What every screen shares: the busy overlay with its spinner, the alerts, and the hooks for
// orientation changes and for the application leaving and re-entering the foreground.
//
// Alerts are window-modal message boxes of the screen; the last one is lastAlert() while it is
// on screen. Their "settings" action asks for the preferences (settingsRequested).
// Escape goes back (goBack) when no alert or dialog takes it.

#include <functional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/base/OrientationSource.h"

class Spinner;

class BaseViewController : public QWidget {
    Q_OBJECT

public:
    explicit BaseViewController(QWidget* parent = nullptr);

    // The overlay covers the screen but for topInset above and bottomInset below.
    void setupBusyOverlay(int topInset, int bottomInset);
    void busyOn();
    void busyOff();
    bool isBusy() const { return mIsBusy; }
    QWidget* busyOverlay() const { return mBusyOverlay; }

    void showAlert(const QString& message, std::function<void()> completion = {});
    void showSettingsAlert(const QString& message);
    void showSettingsDismissAlert(const QString& message, std::function<void()> completion = {});
    QMessageBox* lastAlert() const { return mLastAlert; }

signals:
    void settingsRequested();

protected:
    // The device turned (the orientation source current when the screen was made).
    virtual void didChangeOrientation(OrientationSource::Device) {}
    OrientationSource& orientationSource() const { return *mOrientationSource; }
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void goBack() {}

    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMessageBox* presentAlert(const QString& message);
    void layoutBusyOverlay();

    OrientationSource* mOrientationSource = nullptr;
    QWidget* mBusyOverlay = nullptr;
    Spinner* mBusySpinner = nullptr;
    QPointer<QMessageBox> mLastAlert;
    bool mIsBusy = false;
    int mTopInset = 0;
    int mBottomInset = 0;
};
