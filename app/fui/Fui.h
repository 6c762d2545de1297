#pragma once

// The tool area of the editing screen: the bottom bar with one icon per tool, the two panels
// above it in which an open tool shows its menu (small: icons and options, 48 high; large:
// thumbnails, 80 high), and which tool is open. Tapping a tool's icon opens it; tapping the open
// tool's icon closes it. A tool with its own cancel and ok (a menu of sliders) shows them at the
// ends of the bottom bar while none of its controls is open.
//
//   Fui fui(rootView, &engine, &editScreen);   // the panels become children of rootView
//   fui.panelHeight();                          // where the screen puts the title bubble

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/fui/FuiButton.h"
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
    // Answers the open tool as a whole, with none of its controls open, and closes it: its own
    // ok or cancel where it has them; without them a cancel only closes it.
    void answerTool(bool ok);
    // The open tool's own cancel and ok, or null.
    FuiButton* toolCancelButton() const { return mToolCancel; }
    FuiButton* toolOkButton() const { return mToolOk; }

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
    void showToolAnswer(FuiFilter* tool);
    void dropToolAnswer();
    void placeToolAnswer();

    std::optional<std::pair<int, std::unique_ptr<FuiWidget>>> current;
    std::vector<std::unique_ptr<FuiFilter>> filters;
    QPointer<FuiButton> mToolCancel;
    QPointer<FuiButton> mToolOk;
    double mSubviewRotation = 0;
    double fittedFor = 0;
    FuiMenuFit fitted;
};
