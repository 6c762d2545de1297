#pragma once

// Views that show a touched colour while pressed: a text (TouchableLabel) and a picture on a
// rounded background (TouchableImageView). Both are buttons to the accessibility tree and the
// keyboard (Space, Enter and Return press them); `clicked` is their action.

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QVariantAnimation>

class TouchableLabel : public QAbstractButton {
    Q_OBJECT

public:
    explicit TouchableLabel(QWidget* parent = nullptr);

    QColor normalTextColor{255, 255, 255, 0};
    QColor touchedTextColor{255, 255, 255, 0};

    bool isTouched() const { return isDown(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TouchableImageView : public QAbstractButton {
    Q_OBJECT

public:
    // asset: the picture's asset name; side: its size in points.
    TouchableImageView(const QString& asset, int side, QWidget* parent = nullptr);

    QColor normalBackgroundColor{255, 255, 255, 0};
    QColor touchedBackgroundColor{255, 255, 255, 0};
    int cornerRadius = 0;

    bool isTouched() const { return isDown(); }
    QSize sizeHint() const override;
    void setAsset(const QString& asset);
    const QString& asset() const { return mAsset; }
    // The picture turned by degrees about its centre, over 0.2 s (a phone held sideways).
    void setContentRotation(double degrees);
    double contentRotation() const { return mRotation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString mAsset;
    int mSide;
    double mRotation = 0;
    QVariantAnimation mRotationAnimation;
};
