#include "app/fui/FuiWidget.h"

#include <QApplication>

#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/base/Color.h"
#include "app/fui/FuiControls.h"
#include "app/fui/FuiDelegate.h"
#include "app/fui/FuiDim.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiImage.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiThumbFetcher.h"
#include "app/fui/FuiUtil.h"

FuiWidget::FuiWidget(Fui* fui, FuiFilter* filter) : fui(fui), filter(filter) {}

// The menu is a child of the panel and may already be gone; its QPointer then reads null, and
// deleting null does nothing.
FuiWidget::~FuiWidget() {
    if (current) delete current->second;
    delete menu.data();
}

int FuiWidget::cellSize() const {
    return filter->entry().menuType == FuiMenuType::thumbs ? FuiDim::thumbCellSize : FuiDim::iconCellSize;
}

void FuiWidget::open() {
    filter->filterOpened();
    const FuiToolEntry& entry = filter->entry();
    FuiPanel* panel = entry.menuType == FuiMenuType::thumbs ? fui->fuiSubLarge : fui->fuiSub;
    panel->show();
    panel->raise();
    if (entry.menuType == FuiMenuType::none) {
        if (filter->control(0).type == FuiControlType::slider) fui->fuiSub->hide();
        openControl(0);
        return;
    }
    bool prefetching = entry.menuType == FuiMenuType::thumbs && entry.prefetch;
    if (prefetching) {
        asyncFetcher = std::make_shared<FuiThumbFetcher>();
        if (fui->delegate)
            if (std::optional<FuiDelegate::ColorProfiles> colors = fui->delegate->thumbnailColors())
                asyncFetcher->setColorConversion(colors->photo, colors->display);
    }
    menu = new FuiMenuView(this, cellSize(), prefetching, panel);
    menu->setBackground(Color::black.qcolor());
    menu->setAccessibleName(entry.title);
    connect(panel, &FuiPanel::resized, menu, [this] { layoutMenu(); });
    layoutMenu();
    menu->show();
    if (fui->delegate) fui->delegate->showFuiTitle(entry.title);
}

void FuiWidget::layoutMenu() {
    if (menu) menu->setGeometry(menu->parentWidget()->rect());
}

void FuiWidget::close() {
    // Unless the user went on to another tool's icon, the keyboard goes on from this tool's icon
    // however the tool was closed (ok, cancel, Escape), not from wherever its views had it.
    QWidget* focus = QApplication::focusWidget();
    bool keyboardInTool = !focus || !fui->menu->isAncestorOf(focus);
    filter->filterClosed();
    if (current) {
        current->second->removeViews();
        current->second->deleteLater();
        current.reset();
    }
    if (menu) {
        menu->hide();
        menu->deleteLater();
    }
    fui->fuiSub->hide();
    fui->fuiSubLarge->hide();
    // The thumbnails of a closed tool are never shown: its queued renders are withdrawn.
    asyncFetcher.reset();
    if (keyboardInTool) fui->menu->focusPosition(toolPosition());
}

int FuiWidget::toolPosition() const {
    const auto& tools = fui->tools();
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i].get() == filter) return static_cast<int>(i);
    return -1;
}

void FuiWidget::openControl(int i) {
    if (current) {
        int open = current->first;
        controlDone(false);
        if (open == i) return;
    }
    FuiControl* control = nullptr;
    switch (filter->control(i).type) {
    case FuiControlType::slider: control = new FuiSlider(fui, this, filter, i); break;
    case FuiControlType::radio: control = new FuiRadio(fui, this, filter, i); break;
    case FuiControlType::sliderSet: control = new FuiSliderSet(fui, this, filter, i); break;
    }
    filter->controlOpened(i);
    current.emplace(i, control);
    control->setSubviewRotation(subviewRotation);
    control->setup(false);
}

void FuiWidget::controlDone(bool ok) {
    filter->controlClosed(ok);
    int closedControl = openControlIndex();
    if (menu && current) menu->clearSelection();
    if (current) {
        current->second->removeViews();
        // Later: the control may be running the click that closes it.
        current->second->deleteLater();
        current.reset();
    }
    // The keyboard goes on from the bar the control was opened from: the tool's menu while the
    // tool stays open, else (see close) the tools' bar at the tool's icon.
    if (filter->entry().menuType == FuiMenuType::none || (ok && filter->finished))
        fui->closeWidget();
    else if (menu && closedControl >= 0)
        menu->focusPosition(closedControl);
}

// Reaches only what exists now: cells prepared later and controls opened later read
// subviewRotation themselves.
void FuiWidget::applyRotation() {
    if (menu)
        for (FuiCellBase* cell : menu->visibleCells()) cell->setContentRotation(subviewRotation, true);
    if (current) current->second->setSubviewRotation(subviewRotation);
}

void FuiWidget::invalidateLayout() {
    if (menu) menu->invalidateLayout();
    if (current) current->second->invalidateLayout();
}

int FuiWidget::menuCellCount() { return static_cast<int>(filter->entry().controls.size()); }

FuiCellBase* FuiWidget::menuCreateCell(QWidget* parent) {
    if (filter->entry().menuType == FuiMenuType::thumbs) return new FuiThumbCell(parent);
    return new FuiIconCell(parent);
}

void FuiWidget::menuPrepareCell(FuiCellBase* cell, int position) {
    const FuiControlInfo& control = filter->control(position);
    cell->setContentRotation(subviewRotation, false);
    cell->setAccessibleName(control.title);
    cell->setToolTip(control.title);
    if (auto* thumb = qobject_cast<FuiThumbCell*>(cell)) thumb->label = control.title;
    if (asyncFetcher) {
        int id = filter->thumbIdForItem(position);
        cell->representedId = id;
        QImage cached = asyncFetcher->cachedImage(id);
        if (!cached.isNull()) {
            cell->setPicture(cached);
            return;
        }
        cell->setPicture(fuiPicture("thumb_placeholder"));
        QPointer<FuiCellBase> target = cell;
        asyncFetcher->fetchAsync(id, filter, [target, id](const QImage& image) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, id, image] {
                    // The cell may meanwhile show another entry: the image is not for it.
                    if (target && target->representedId == id) target->setPicture(image);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (!control.image.isEmpty())
        cell->setIconImage(fuiIcon(control.image));
    else
        cell->setPicture(filter->thumbForItem(position));
}

void FuiWidget::menuSelected(int position) {
    openControl(position);
    // The highlight stays while the entry's control is open.
    if (menu && current) menu->setSelectedPosition(position);
}

FuiMenuFit FuiWidget::menuFit(double width) {
    // The last fit is kept with its inputs: asking again at the same width, cell size and count
    // neither repeats the search nor logs the error line again.
    std::tuple<double, double, int> key{width, double(cellSize()), menuCellCount()};
    if (key != fittedFor) {
        fitted = FuiUtil::fitMenu(menuCellCount(), width, cellSize());
        fittedFor = key;
    }
    return fitted;
}

void FuiWidget::menuPrefetch(const std::vector<int>& positions) {
    if (!asyncFetcher) return;
    // No completion is passed: the render only fills the cache, where menuPrepareCell() finds it.
    for (int position : positions) asyncFetcher->fetchAsync(filter->thumbIdForItem(position), filter);
}

void FuiWidget::menuCancelPrefetch(const std::vector<int>& positions) {
    if (!asyncFetcher) return;
    for (int position : positions) asyncFetcher->cancelFetch(filter->thumbIdForItem(position));
}
