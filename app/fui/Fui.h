#pragma once

// The tool area of the editing screen: the bottom bar with one icon per tool, the two panels
// above it in which an open tool shows its menu (small: icons and options, 48 high; large:
// thumbnails, 80 high), and which tool is open. Tapping a tool's icon opens it; tapping the open
// tool's icon closes it.
//
//   Fui fui(rootView, &engine, &editScreen);   // the panels become children of rootView
//   fui.panelHeight();                          // where the screen puts the title bubble

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/fui/FuiMenuView.h"

class Engine;
class FuiDelegate;
class FuiFilter;
class FuiPanel;
class FuiWidget;

class Fui : public QObject, public FuiMenuSource {
    Q_OBJECT
public:
    Fui(QWidget* view, Engine* engine, FuiDelegate* delegate);
    ~Fui() override;

    int panelHeight() const;
    void updateLayout();
    void setSubviewRotation(double degrees);
    // Closes the open tool; its position, or -1 when none was open.
    int closeWidget();
    // Opens tool c, or closes it when it is the open one.
    void openWidget(int c);

    // The open tool's widget, or null.
    FuiWidget* openWidgetView() const { return current ? current->second.get() : nullptr; }
    int openTool() const { return current ? current->first : -1; }
    const std::vector<std::unique_ptr<FuiFilter>>& tools() const { return filters; }

    int menuCellCount() override;
    FuiCellBase* menuCreateCell(QWidget* parent) override;
    void menuPrepareCell(FuiCellBase* cell, int position) override;
    void menuSelected(int position) override;
    FuiMenuFit menuFit(double width) override;

    QPointer<QWidget> view;
    FuiPanel* fuiMain = nullptr;
    FuiPanel* fuiSub = nullptr;
    FuiPanel* fuiSubLarge = nullptr;
    FuiMenuView* menu = nullptr;
    Engine* engine = nullptr;
    FuiDelegate* delegate = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPanels();

    std::optional<std::pair<int, std::unique_ptr<FuiWidget>>> current;
    std::vector<std::unique_ptr<FuiFilter>> filters;
    double mSubviewRotation = 0;
    double fittedFor = 0;
    FuiMenuFit fitted;
};
