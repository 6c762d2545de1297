#include "app/base/MainTopBar.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/base/Assets.h"
#include "app/base/Color.h"
#include "app/base/Dim.h"

namespace {

constexpr int kIconSide = 32;
constexpr int kFontPoints = 20;
constexpr int kSearchMaxWidth = 240;
constexpr int kSearchHeight = 28;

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
    search = new QLineEdit(this);
    search->setAccessibleName(qtTrId("grid_search"));
    search->setPlaceholderText(qtTrId("grid_search"));
    search->setClearButtonEnabled(true);
    // Light on the black bar, so that the empty field shows where it is.
    search->setStyleSheet("QLineEdit { background: rgb(51, 51, 51); color: white; border: 1px solid rgb(110, 110, 110);"
                          " border-radius: 4px; padding: 0 6px; }");
    QPalette searchPalette = search->palette();
    searchPalette.setColor(QPalette::PlaceholderText, QColor(170, 170, 170));
    search->setPalette(searchPalette);
    search->installEventFilter(this);
    setFixedHeight(Dim::barHeight);
}

bool MainTopBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape && !search->text().isEmpty()) {
            search->clear();
            return true;
        }
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit searchLeft();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainTopBar::resizeEvent(QResizeEvent*) {
    icon->setGeometry(8, (height() - kIconSide) / 2, kIconSide, kIconSide);
    label->setGeometry(0, 0, width(), height());
    menuButton->setGeometry(width() - kIconSide - 8, (height() - kIconSide) / 2, kIconSide, kIconSide);
    int searchWidth = std::min(kSearchMaxWidth, width() / 3);
    search->setGeometry(menuButton->x() - searchWidth - 8, (height() - kSearchHeight) / 2, searchWidth, kSearchHeight);
    icon->raise();
    search->raise();
}
