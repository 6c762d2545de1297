#pragma once

// The entries of the tool menus. A cell is a button (click = tap; Space or Enter from the
// keyboard, the arrow keys step to the neighbouring entry) that shows an icon or a picture, and keeps the id of what it shows so that a late thumbnail can
// tell whether the cell still shows its entry.
//
//   FuiCell       icon filling the cell, black when selected; tinted cells draw a selected
//                 icon in the accent colour
//   FuiIconCell   as FuiCell, dark grey when selected
//   FuiThumbCell  a 72-pixel picture in an 80-pixel cell with the entry's name along its bottom;
//                 a white 4-pixel frame when selected

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

// The keyboard focus ring of the tools' buttons and cells: a solid 2-pixel band just inside area,
// white, which stands out at least 3:1 from the dark panels, the grey selection and photos' mid
// tones; black where the ring lies on white.
void fuiPaintFocusRing(QPainter& painter, const QRect& area, bool onWhite = false);

class FuiCellBase : public QAbstractButton {
    Q_OBJECT
public:
    explicit FuiCellBase(QWidget* parent = nullptr);

    // What the cell shows: a scalable icon or a picture (the last one set).
    void setIconImage(const QIcon& icon);
    void setPicture(const QImage& picture);
    const QImage& picture() const { return mPicture; }
    // Called before the cell is prepared for another entry.
    virtual void prepareForReuse();

    // Rotation of the cell's content, in degrees; animated over 0.2 s when asked.
    void setContentRotation(double degrees, bool animated);
    double contentRotation() const { return mRotation; }

    // The selection highlight; a click never toggles it, the menu sets it.
    void setSelected(bool selected);
    bool isSelected() const { return mSelected; }

    bool tinted = false;
    int representedId = -1;
    // The menu position the cell shows.
    int position = -1;

signals:
    // Left or right arrow: the menu moves the focus by this many entries.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    virtual QColor selectedBackground() const = 0;
    virtual QRect imageRect() const { return rect(); }
    // Whether the focus ring lies on white (a selected thumbnail's frame).
    virtual bool ringOnWhite() const { return false; }
    virtual void paintExtras(QPainter&) {}

private:
    QIcon mIcon;
    QImage mPicture;
    bool mSelected = false;
    double mRotation = 0;
    QVariantAnimation mRotationAnimation;
};

class FuiCell : public FuiCellBase {
    Q_OBJECT
public:
    using FuiCellBase::FuiCellBase;

protected:
    QColor selectedBackground() const override;
};

class FuiIconCell : public FuiCell {
    Q_OBJECT
public:
    using FuiCell::FuiCell;

protected:
    QColor selectedBackground() const override;
};

class FuiThumbCell : public FuiCellBase {
    Q_OBJECT
public:
    using FuiCellBase::FuiCellBase;

    QString label;

protected:
    QColor selectedBackground() const override;
    QRect imageRect() const override;
    bool ringOnWhite() const override { return isSelected() || isDown(); }
    void paintExtras(QPainter& painter) override;
};
