/*
 * Gives each kind of tool control its views and passes the user's moves on to the tool's filter.
 * The two menu-based controls are their own FuiMenuSource: the view asks them for cells and layout
 * and reports a pick through menuSelected. The views are QPointers because they are deleted later
 * through Qt, not by the control's destructor.
 */
#pragma once

// The three controls of the tools (see FuiControl.h).

#include <optional>

#include <QLabel>
#include <QPointer>

#include "app/fui/FuiControl.h"
#include "app/fui/FuiMenuView.h"
#include "app/fui/FuiSliderView.h"


class FuiSlider : public FuiControl {
    Q_OBJECT
public:
    using FuiControl::FuiControl;
    void setup(bool isLandscapeMode) override;
    void removeViews() override;
    void onProgress(double value);

    FuiSliderView* sliderView() const { return slider; }

protected:
    void place() override;

private:
    // Created by every setup, but given a title and shown only for box-titled tools.
    QPointer<QLabel> text;
    QPointer<FuiSliderView> slider;
};

class FuiRadio : public FuiControl, public FuiMenuSource {
    Q_OBJECT
public:
    using FuiControl::FuiControl;
    void setup(bool isLandscapeMode) override;
    void setSubviewRotation(double degrees) override;
    void invalidateLayout() override;
    void removeViews() override;

    int menuCellCount() override;
    FuiCellBase* menuCreateCell(QWidget* parent) override;
    void menuPrepareCell(FuiCellBase* cell, int position) override;
    void menuSelected(int position) override;
    FuiMenuFit menuFit(double width) override;

    FuiMenuView* menuView() const { return menu; }
    QLabel* titleLabel() const { return text; }
    // One option is always chosen, so this is a plain index starting at the first.
    int currentItem = 0;

protected:
    void place() override;

private:
    QPointer<QLabel> text;
    QPointer<FuiMenuView> menu;
    // The width that fitted was computed for; 0 until the first fit.
    double fittedFor = 0;
    FuiMenuFit fitted;
};

class FuiSliderSet : public FuiControl, public FuiMenuSource {
    Q_OBJECT
public:
    using FuiControl::FuiControl;
    void setup(bool isLandscapeMode) override;
    void setSubviewRotation(double degrees) override;
    void invalidateLayout() override;
    void removeViews() override;
    void onCancel() override;
    void onOk() override;
    void onProgress(double value);

    int menuCellCount() override;
    FuiCellBase* menuCreateCell(QWidget* parent) override;
    void menuPrepareCell(FuiCellBase* cell, int position) override;
    void menuSelected(int position) override;
    FuiMenuFit menuFit(double width) override;

    FuiMenuView* menuView() const { return menu; }
    FuiSliderView* sliderView() const { return slider; }
    // Empty while the menu is showing. It decides whether ok and cancel act on an item or on the
    // control.
    std::optional<int> currentItem;

protected:
    void place() override;

private:
    // Ends the open item and goes back to the menu, leaving the control open.
    void closeItem(bool ok);

    QPointer<FuiSliderView> slider;
    QPointer<FuiMenuView> menu;
    double fittedFor = 0;
    FuiMenuFit fitted;
};
