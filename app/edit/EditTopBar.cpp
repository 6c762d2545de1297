#include "app/edit/EditTopBar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/base/Color.h"
#include "app/base/Dim.h"
#include "app/base/Touchable.h"

namespace {

struct BarButton {
    const char* image;
    const char* name;     // accessible name, text id
    const char* tooltip;  // with the shortcut, text id
};

// The order matters: the constructor connects buttons[0] to buttons[3] to back, split, undo and
// save, so a moved row needs its connection moved too.
constexpr BarButton kButtons[] = {
    {"back", "a11y_edit_back", "tip_edit_back"},
    {"split", "a11y_edit_split", "tip_edit_split"},
    {"undo", "a11y_edit_undo", "tip_edit_undo"},
    {"save", "a11y_edit_save", "tip_edit_save"},
};

}  // namespace

EditTopBar::EditTopBar(EditTopBarDelegate* delegate, QWidget* parent) : QWidget(parent), delegate(delegate) {
    setFixedHeight(Dim::barHeight);
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (const BarButton& entry : kButtons) {
        auto* button = new TouchableImageView(QString::fromLatin1(entry.image), Dim::barHeight, this);
        button->touchedBackgroundColor = Color::touched.qcolor();
        button->setAccessibleName(qtTrId(entry.name));
        button->setToolTip(qtTrId(entry.tooltip));
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedSize(Dim::barHeight, Dim::barHeight);
        stack->addStretch(1);
        stack->addWidget(button);
        buttons.push_back(button);
    }
    stack->addStretch(1);
    connect(buttons[0], &QAbstractButton::clicked, this, [this] { this->delegate->onBack(); });
    connect(buttons[1], &QAbstractButton::clicked, this, [this] { this->delegate->onSplit(); });
    connect(buttons[2], &QAbstractButton::clicked, this, [this] { this->delegate->onUndo(); });
    connect(buttons[3], &QAbstractButton::clicked, this, [this] { this->delegate->onSave(); });
    undoButton()->setContextMenuPolicy(Qt::CustomContextMenu);
    undoButton()->setAccessibleDescription(qtTrId("a11y_history_hint"));
    connect(undoButton(), &QWidget::customContextMenuRequested, this, [this] { this->delegate->onHistory(); });
}

void EditTopBar::showSplit(bool on) {
    splitButton()->setAsset(on ? QStringLiteral("split_active") : QStringLiteral("split"));
    // The accessible name stays the same; only the description tells a screen reader whether split
    // is on.
    splitButton()->setAccessibleDescription(on ? qtTrId("a11y_split_on") : qtTrId("a11y_split_off"));
}

void EditTopBar::setSubviewRotation(double degrees) {
    subviewRotation = degrees;
    for (TouchableImageView* button : buttons) button->setContentRotation(degrees);
}

void EditTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::black.qcolor());
}
