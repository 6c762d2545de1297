/*
 * Draws a black bar with an icon, a centred name and an empty widget at the right. The constructor
 * makes the children, and resizeEvent places them whenever the width changes.
 */
#include "app/base/MainTopBar.h"

#include <QLabel>

#include "app/base/Assets.h"
#include "app/base/Color.h"
#include "app/base/Dim.h"

namespace {

constexpr int kIconSide = 32;
constexpr int kFontPoints = 20;

}  // namespace

MainTopBar::MainTopBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::black.qcolor());
    setPalette(palette);
    icon = new QLabel(this);
    icon->setPixmap(assetPixmap("app_icon", kIconSide, devicePixelRatioF()));
    icon->setAccessibleName(qtTrId("app_name"));
    label = new QLabel(qtTrId("app_name"), this);
    QFont font = label->font();
    font.setPointSize(kFontPoints);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("color: white;");
    menuButton = new QWidget(this);
    setFixedHeight(Dim::barHeight);
}

void MainTopBar::resizeEvent(QResizeEvent*) {
    // The margins are 8 on each side; in a bar 48 high, (48 - 32) / 2 puts the icon at y = 8 too.
    icon->setGeometry(8, (height() - kIconSide) / 2, kIconSide, kIconSide);
    // The label spans the full width, so the name is centred in the bar and not in the space
    // beside the icon. It therefore overlaps the icon, which is raised above it below.
    label->setGeometry(0, 0, width(), height());
    menuButton->setGeometry(width() - kIconSide - 8, (height() - kIconSide) / 2, kIconSide, kIconSide);
    icon->raise();
}
