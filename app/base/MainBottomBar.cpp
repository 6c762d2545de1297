#include "app/base/MainBottomBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "app/base/Assets.h"
#include "app/base/Color.h"
#include "app/base/Dim.h"
#include "app/base/Touchable.h"

namespace {

constexpr qsizetype kMaxTitleCharacters = 20;
constexpr int kArrowSide = 24;
constexpr int kFontPoints = 20;
constexpr int kScanFontPoints = 11;
constexpr int kScanMargin = 8;

}  // namespace

QString barTitle(const QString& title) {
    // Counting in UTF-32 keeps a character outside the basic plane as one unit, so the cut cannot
    // split a surrogate pair. A title of exactly 20 characters comes back unchanged.
    std::u32string characters = title.toStdU32String();
    if (characters.size() <= size_t(kMaxTitleCharacters)) return title;
    return QString::fromStdU32String(characters.substr(0, size_t(kMaxTitleCharacters))) + QChar(0x2026);
}

MainBottomBar::MainBottomBar(const QString& arrow, QWidget* parent) : QWidget(parent), mArrowSide(kArrowSide) {
    imageView = new QLabel(this);
    imageView->setPixmap(assetPixmap(arrow, kArrowSide, devicePixelRatioF()));
    imageView->installEventFilter(this);
    label = new TouchableLabel(this);
    label->normalTextColor = Color::white.qcolor();
    label->touchedTextColor = Color::touched.qcolor();
    QFont font = label->font();
    font.setPointSize(kFontPoints);
    label->setFont(font);
    label->setAccessibleName(qtTrId("a11y_albums"));
    connect(label, &TouchableLabel::clicked, this, &MainBottomBar::tapped);
    scanLabel = new QLabel(this);
    QPalette palette = scanLabel->palette();
    palette.setColor(QPalette::WindowText, Color::white.qcolor());
    scanLabel->setPalette(palette);
    QFont scanFont = scanLabel->font();
    scanFont.setPointSize(kScanFontPoints);
    scanLabel->setFont(scanFont);
    scanLabel->setAccessibleName(qtTrId("a11y_library_scan"));
    scanLabel->hide();
    setFixedHeight(Dim::barHeight);
}

void MainBottomBar::setScanProgress(int done, int total) {
    bool scanning = total > 0 && done < total;
    if (scanning) {
        scanLabel->setText(qtTrId("library_scan_progress").arg(done).arg(total));
        scanLabel->setAccessibleDescription(scanLabel->text());
    }
    scanLabel->setVisible(scanning);
    layoutContent();
}

void MainBottomBar::setTitle(const QString& title) {
    label->setText(barTitle(title));
    label->setAccessibleDescription(label->text());
    layoutContent();
}

QString MainBottomBar::title() const {
    // This is the text as shown, so a long title comes back already cut.
    return label->text();
}

void MainBottomBar::setStackVisible(bool visible) {
    imageView->setVisible(visible);
    label->setVisible(visible);
}

bool MainBottomBar::isStackVisible() const {
    // isVisible is also false while the bar or one of its ancestors is hidden, whatever
    // setStackVisible was given.
    return label->isVisible();
}

void MainBottomBar::resizeEvent(QResizeEvent*) {
    layoutContent();
}

// The stack is as wide as the arrow and the title, centred a quarter arrow left of the middle.
void MainBottomBar::layoutContent() {
    QSize text = label->sizeHint();
    int stackWidth = mArrowSide + text.width();
    int left = (width() - stackWidth) / 2 - mArrowSide / 4;
    imageView->setGeometry(left, (height() - mArrowSide) / 2, mArrowSide, mArrowSide);
    label->setGeometry(left + mArrowSide, (height() - text.height()) / 2, text.width(), text.height());
    QSize count = scanLabel->sizeHint();
    scanLabel->setGeometry(width() - count.width() - kScanMargin, (height() - count.height()) / 2, count.width(),
                           count.height());
}

bool MainBottomBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imageView && event->type() == QEvent::MouseButtonRelease) {
        emit tapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
