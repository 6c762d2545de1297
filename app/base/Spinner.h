#pragma once

// The large white activity indicator: twelve spokes turning while started.

#include <QTimer>
#include <QWidget>

class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isSpinning() const { return mTimer.isActive(); }
    QSize sizeHint() const override { return {37, 37}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer mTimer;
    int mStep = 0;
};
