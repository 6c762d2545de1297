#include "app/fui/FuiControls.h"

#include <QLabel>

#include "app/fui/Fui.h"
#include "app/fui/FuiCells.h"
#include "app/base/Color.h"
#include "app/fui/FuiDim.h"
#include "app/fui/FuiFilter.h"
#include "app/fui/FuiImage.h"
#include "app/fui/FuiPanel.h"
#include "app/fui/FuiSliderView.h"
#include "app/fui/FuiUtil.h"

namespace {

// A QLabel does not fill its background by default, so without autoFillBackground whatever lies
// beneath would show through the title.
QLabel* makeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, Color::black.qcolor());
    colours.setColor(QPalette::WindowText, Color::white.qcolor());
    label->setPalette(colours);
    return label;
}

FuiSliderView* makeSlider(FuiFilter* filter, QWidget* parent) {
    auto* slider = new FuiSliderView(parent);
    auto [minimum, maximum] = filter->sliderColors();
    slider->setTrackColors(minimum, maximum);
    return slider;
}

// The start and the neutral middle of the argument the tool's open slider edits.
void startSlider(FuiSliderView* slider, FuiFilter* filter) {
    const std::string& arg = filter->sliderArgName();
    slider->setValue(filter->progress);
    slider->setStartValue(filter->startPosition(arg));
    slider->setNeutralAtHalf(filter->sliderNeutralAtHalf(arg));
    const FuiControlInfo& info = filter->control(filter->controlIndex);
    const FuiArgDecl* declared = filter->toolArg(arg);
    bool degrees = info.type == FuiControlType::slider && declared && declared->unit == zr::unit::kDegrees;
    slider->setDegreeScale(degrees ? std::optional(info.scale) : std::nullopt);
}

// Keeps only the last fit, in the caller's two fields. Asking for 300 twice computes once; going
// to 400 and back to 300 computes both again. The count is not compared, so a kept fit holds only
// while the number of items stays the same.
FuiMenuFit fitCached(double width, int count, double& fittedFor, FuiMenuFit& fitted) {
    if (width != fittedFor) {
        fitted = FuiUtil::fitMenu(count, width, FuiDim::iconCellSize);
        fittedFor = width;
    }
    return fitted;
}

}  // namespace

// ---- FuiSlider

void FuiSlider::setup(bool landscape) {
    FuiControl::setup(landscape);
    const FuiControlInfo& info = filter->control(controlIndex);
    setupButtonFrame();
    slider = makeSlider(filter, fuiMain());
    slider->setAccessibleName(info.title);
    slider->setToolTip(info.title);
    text = makeLabel(fuiSub());
    text->hide();
    if (filter->entry().controlTitleStyle == ControlTitleStyle::box) {
        QFont font = text->font();
        font.setPixelSize(20);
        text->setFont(font);
        text->setText(info.title);
        text->show();
    }
    startSlider(slider, filter);
    connect(slider, &FuiSliderView::valueChanged, this, &FuiSlider::onProgress);
    followPanels();
    slider->show();
    slider->setFocus();
}

void FuiSlider::place() {
    if (slider) slider->setGeometry(controlArea());
    if (text) text->setGeometry(fuiSub()->rect());
    // Raised on every layout to stay above the small panel's other contents. Without the box style
    // the label is hidden, and raising it does not show it.
    if (text) text->raise();
}

void FuiSlider::onProgress(double value) { filter->progressChanged(value); }

void FuiSlider::removeViews() {
    FuiControl::removeViews();
    dropView(slider);
    dropView(text);
}

// ---- FuiRadio

void FuiRadio::setup(bool landscape) {
    FuiControl::setup(landscape);
    setupButtonFrame();
    const FuiControlInfo& info = filter->control(controlIndex);
    text = makeLabel(fuiMain());
    text->setText(info.items.at(0).title);
    menu = new FuiMenuView(this, FuiDim::iconCellSize, false, fuiSub());
    menu->setBackground(Color::black.qcolor());
    menu->setAccessibleName(info.title);
    currentItem = 0;
    menu->setSelectedPosition(0);
    followPanels();
    menu->scrollTo(0);
    text->show();
    menu->show();
}

void FuiRadio::place() {
    if (text) text->setGeometry(controlArea());
    if (menu) menu->setGeometry(fuiSub()->rect());
}

void FuiRadio::setSubviewRotation(double degrees) {
    FuiControl::setSubviewRotation(degrees);
    if (!menu) return;
    // Turns the cells now on view; a cell prepared later takes the stored angle in
    // menuPrepareCell.
    for (FuiCellBase* cell : menu->visibleCells()) cell->setContentRotation(degrees, true);
}

void FuiRadio::invalidateLayout() {
    if (menu) menu->invalidateLayout();
}

void FuiRadio::removeViews() {
    FuiControl::removeViews();
    dropView(menu);
    dropView(text);
}

int FuiRadio::menuCellCount() {
    return static_cast<int>(filter->control(controlIndex).items.size());
}

FuiCellBase* FuiRadio::menuCreateCell(QWidget* parent) {
    auto* cell = new FuiCell(parent);
    cell->tinted = true;
    return cell;
}

void FuiRadio::menuPrepareCell(FuiCellBase* cell, int position) {
    const FuiControlItemInfo& item = filter->control(controlIndex).items.at(position);
    cell->setIconImage(fuiIcon(item.image));
    cell->setAccessibleName(item.title);
    cell->setToolTip(item.title);
    cell->setContentRotation(mSubviewRotation, false);
}

void FuiRadio::menuSelected(int position) {
    currentItem = position;
    menu->setSelectedPosition(position);
    filter->radioItemSelected(position);
    text->setText(filter->control(controlIndex).items.at(position).title);
}

FuiMenuFit FuiRadio::menuFit(double width) { return fitCached(width, menuCellCount(), fittedFor, fitted); }

// ---- FuiSliderSet

void FuiSliderSet::setup(bool landscape) {
    FuiControl::setup(landscape);
    setupButtonFrame();
    menu = new FuiMenuView(this, FuiDim::iconCellSize, false, fuiMain());
    menu->setAccessibleName(filter->control(controlIndex).title);
    slider = makeSlider(filter, fuiMain());
    slider->hide();
    connect(slider, &FuiSliderView::valueChanged, this, &FuiSliderSet::onProgress);
    followPanels();
    menu->show();
}

// The menu and the slider share the same rectangle; which one the user sees depends on the slider
// being shown and raised.
void FuiSliderSet::place() {
    if (menu) menu->setGeometry(controlArea());
    if (slider) slider->setGeometry(controlArea());
}

void FuiSliderSet::setSubviewRotation(double degrees) {
    FuiControl::setSubviewRotation(degrees);
    if (!menu) return;
    for (FuiCellBase* cell : menu->visibleCells()) cell->setContentRotation(degrees, true);
}

void FuiSliderSet::invalidateLayout() {
    if (menu) menu->invalidateLayout();
}

void FuiSliderSet::removeViews() {
    FuiControl::removeViews();
    dropView(menu);
    dropView(slider);
}

int FuiSliderSet::menuCellCount() {
    return static_cast<int>(filter->control(controlIndex).items.size());
}

FuiCellBase* FuiSliderSet::menuCreateCell(QWidget* parent) { return new FuiCell(parent); }

void FuiSliderSet::menuPrepareCell(FuiCellBase* cell, int position) {
    const FuiControlItemInfo& item = filter->control(controlIndex).items.at(position);
    cell->setIconImage(fuiIcon(item.image));
    cell->setAccessibleName(item.title);
    cell->setToolTip(item.title);
    cell->setContentRotation(mSubviewRotation, false);
}

void FuiSliderSet::menuSelected(int position) {
    menu->clearSelection();
    currentItem = position;
    filter->sliderSetItemOpened(position);
    const FuiControlItemInfo& item = filter->control(controlIndex).items.at(position);
    slider->setAccessibleName(item.title);
    slider->setToolTip(item.title);
    startSlider(slider, filter);
    slider->show();
    slider->raise();
    slider->setFocus();
}

FuiMenuFit FuiSliderSet::menuFit(double width) { return fitCached(width, menuCellCount(), fittedFor, fitted); }

void FuiSliderSet::onProgress(double value) { filter->sliderSetItemProgressChanged(value); }

void FuiSliderSet::closeItem(bool accepted) {
    ++mAnswers;
    filter->sliderSetItemClosed(accepted);
    slider->hide();
    currentItem.reset();
}

// With an item open, the first Escape drops that item's changes and returns to the menu; a second
// one cancels the control.
void FuiSliderSet::onCancel() {
    if (currentItem)
        closeItem(false);
    else
        FuiControl::onCancel();
}

void FuiSliderSet::onOk() {
    if (currentItem)
        closeItem(true);
    else
        FuiControl::onOk();
}
