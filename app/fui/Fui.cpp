#include "app/fui/Fui.h"

#include <QEvent>

#include "app/fui/FuiButton.h"
#include "app/fui/FuiCatalog.h"
#include "app/fui/FuiCells.h"
#include "app/base/Color.h"
#include "app/fui/FuiDim.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiImage.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiUtil.h"
#include "app/fui/FuiWidget.h"

Fui::Fui(QWidget* root, Engine* engine, FuiDelegate* delegate)
    : view(root), engine(engine), delegate(delegate), filters(makeFuiCatalog()) {
    fuiMain = new FuiPanel(root);
    fuiSub = new FuiPanel(root);
    fuiSubLarge = new FuiPanel(root);
    fuiSub->setBackground(Color::clear.qcolor());
    fuiSubLarge->setBackground(Color::clear.qcolor());
    fuiSub->hide();
    fuiSubLarge->hide();
    fuiMain->setBackground(Color::background.qcolor());
    menu = new FuiMenuView(this, FuiDim::iconCellSize, false, fuiMain);
    menu->setAccessibleName(qtTrId("fui_tools"));
    connect(fuiMain, &FuiPanel::resized, menu, [this] { menu->setGeometry(fuiMain->rect()); });
    // Each tool gets the engine and delegate here, before the menu is shown and any tool can be
    // opened.
    for (const std::unique_ptr<FuiFilter>& tool : filters) {
        tool->engine = engine;
        tool->delegate = delegate;
    }
    root->installEventFilter(this);
    layoutPanels();
    fuiMain->show();
    menu->show();
}

Fui::~Fui() {
    // view is a QPointer and reads null if the root widget was destroyed first.
    if (view) view->removeEventFilter(this);
    // Members are destroyed in reverse order, so filters would go before current. The open widget
    // was given a pointer to one of the filters and is therefore released first.
    current.reset();
}

bool Fui::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view && event->type() == QEvent::Resize) layoutPanels();
    // The base returns false, so the view still handles its own resize.
    return QObject::eventFilter(watched, event);
}

void Fui::layoutPanels() {
    if (!view) return;
    int width = view->width();
    int bottom = view->height();
    fuiMain->setGeometry(0, bottom - FuiDim::barHeight, width, FuiDim::barHeight);
    fuiSub->setGeometry(0, bottom - FuiDim::barHeight - FuiDim::iconCellSize, width, FuiDim::iconCellSize);
    fuiSubLarge->setGeometry(0, bottom - FuiDim::barHeight - FuiDim::thumbCellSize, width, FuiDim::thumbCellSize);
    menu->setGeometry(fuiMain->rect());
    placeToolAnswer();
}

int Fui::panelHeight() const {
    // isHidden() tells whether a panel was itself hidden, so the answer holds even before the
    // window is on screen. The small panel wins if both are shown.
    if (!fuiSub->isHidden()) return FuiDim::barHeight + FuiDim::iconCellSize;
    if (!fuiSubLarge->isHidden()) return FuiDim::barHeight + FuiDim::thumbCellSize;
    return FuiDim::barHeight;
}

void Fui::updateLayout() {
    menu->invalidateLayout();
    if (FuiWidget* widget = openWidgetView()) widget->invalidateLayout();
}

void Fui::setSubviewRotation(double degrees) {
    mSubviewRotation = degrees;
    for (FuiCellBase* cell : menu->visibleCells()) cell->setContentRotation(degrees, true);
    for (FuiButton* button : {mToolCancel.data(), mToolOk.data()})
        if (button) button->setRotation(degrees);
    if (FuiWidget* widget = openWidgetView()) {
        widget->subviewRotation = degrees;
        widget->applyRotation();
    }
}

int Fui::closeWidget() {
    if (!current) return -1;
    int position = current->first;
    menu->clearSelection();
    dropToolAnswer();
    // Taken out first: closing a tool may call back into closeWidget.
    std::unique_ptr<FuiWidget> widget = std::move(current->second);
    current.reset();
    widget->close();
    widget.release()->deleteLater();
    return position;
}

void Fui::openWidget(int c) {
    if (closeWidget() == c) return;
    auto widget = std::make_unique<FuiWidget>(this, filters.at(static_cast<size_t>(c)).get());
    FuiWidget* opened = widget.get();
    current.emplace(c, std::move(widget));
    menu->setSelectedPosition(c);
    opened->subviewRotation = mSubviewRotation;
    opened->applyRotation();
    opened->open();
    if (opened->filter->entry().ownCancelOk) showToolAnswer(opened->filter);
}

void Fui::answerTool(bool ok) {
    FuiWidget* widget = openWidgetView();
    if (!widget) return;
    if (widget->filter->entry().ownCancelOk) {
        if (widget->openControlView()) widget->controlDone(ok);
        widget->filter->toolAnswered(ok);
    }
    // The keyboard goes on from the tool's icon, as after a control's ok or cancel.
    menu->focusPosition(closeWidget());
}

void Fui::showToolAnswer(FuiFilter* tool) {
    mToolCancel = new FuiButton("fui_cancel", qtTrId("fui_cancel"), fuiMain);
    mToolOk = new FuiButton("fui_ok", qtTrId("fui_ok"), fuiMain);
    for (FuiButton* button : {mToolCancel.data(), mToolOk.data()}) button->setRotation(mSubviewRotation);
    // Queued: the click that answers must not delete its own button under it.
    connect(mToolCancel, &QAbstractButton::clicked, this, [this] { answerTool(false); }, Qt::QueuedConnection);
    connect(mToolOk, &QAbstractButton::clicked, this, [this] { answerTool(true); }, Qt::QueuedConnection);
    // A control's own pair takes the same place while it is open.
    tool->controlShown = [this](bool open) {
        for (FuiButton* button : {mToolCancel.data(), mToolOk.data()})
            if (button) button->setVisible(!open);
    };
    placeToolAnswer();
    mToolCancel->show();
    mToolOk->show();
    mToolCancel->raise();
    mToolOk->raise();
}

void Fui::dropToolAnswer() {
    if (current) current->second->filter->controlShown = nullptr;
    for (FuiButton* button : {mToolCancel.data(), mToolOk.data()}) {
        if (!button) continue;
        button->hide();
        button->deleteLater();
    }
    mToolCancel = nullptr;
    mToolOk = nullptr;
}

void Fui::placeToolAnswer() {
    int width = fuiMain->width();
    if (mToolCancel) mToolCancel->setGeometry(0, 0, FuiDim::buttonWidth, FuiDim::barHeight);
    if (mToolOk) mToolOk->setGeometry(width - FuiDim::buttonWidth, 0, FuiDim::buttonWidth, FuiDim::barHeight);
}

int Fui::menuCellCount() { return static_cast<int>(filters.size()); }

FuiCellBase* Fui::menuCreateCell(QWidget* parent) { return new FuiCell(parent); }

void Fui::menuPrepareCell(FuiCellBase* cell, int position) {
    const FuiFilter& tool = *filters.at(static_cast<size_t>(position));
    cell->setIconImage(fuiIcon(tool.entry().image));
    cell->setAccessibleName(tool.entry().title);
    cell->setToolTip(fuiToolTip(tool.entry()));
    cell->setShortcut(fuiToolShortcut(tool.entry().filterName));
    cell->setContentRotation(mSubviewRotation, false);
}

void Fui::menuSelected(int position) { openWidget(position); }

FuiMenuFit Fui::menuFit(double width) {
    // The fit is recomputed only when the width changes; the number of tools is fixed after
    // construction.
    if (width != fittedFor) {
        fitted = FuiUtil::fitMenu(menuCellCount(), width, FuiDim::iconCellSize);
        fittedFor = width;
    }
    return fitted;
}
