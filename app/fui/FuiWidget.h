#pragma once

// One open tool: opens and closes the tool, shows its menu of controls (icons in the small
// panel, thumbnails in the large one) and opens its controls one at a time. A prefetching
// thumbnail menu gets its pictures from a FuiThumbFetcher that lives while the tool is open.

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include <QObject>
#include <QPointer>

#include "app/fui/FuiMenuView.h"

class Fui;
class FuiControl;
class FuiFilter;
class FuiThumbFetcher;

class FuiWidget : public QObject, public FuiMenuSource {
    Q_OBJECT
public:
    FuiWidget(Fui* fui, FuiFilter* filter);
    ~FuiWidget() override;

    void open();
    void close();
    // Opens control i, or closes it when it is the open one.
    void openControl(int i);
    void controlDone(bool ok);
    void applyRotation();
    void invalidateLayout();

    FuiControl* openControlView() const { return current ? current->second : nullptr; }
    int openControlIndex() const { return current ? current->first : -1; }
    FuiMenuView* menuView() const { return menu; }
    FuiThumbFetcher* fetcher() const { return asyncFetcher.get(); }

    int menuCellCount() override;
    FuiCellBase* menuCreateCell(QWidget* parent) override;
    void menuPrepareCell(FuiCellBase* cell, int position) override;
    void menuSelected(int position) override;
    FuiMenuFit menuFit(double width) override;
    void menuPrefetch(const std::vector<int>& positions) override;
    void menuCancelPrefetch(const std::vector<int>& positions) override;

    Fui* fui;
    FuiFilter* filter;
    double subviewRotation = 0;

private:
    int cellSize() const;
    void layoutMenu();
    // The tool's place in the tools' bar.
    int toolPosition() const;

    QPointer<FuiMenuView> menu;
    std::optional<std::pair<int, FuiControl*>> current;
    std::shared_ptr<FuiThumbFetcher> asyncFetcher;
    std::tuple<double, double, int> fittedFor{0, 0, 0};
    FuiMenuFit fitted;
};
