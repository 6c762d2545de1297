#pragma once

// The editing surface of one open control: a cancel button at the left of the bottom bar, an
// ok button at its right, and the control's own view between them, over the tool menu.
// Enter is ok and Escape cancel while the control is open, once per press: keys queued behind
// the one that answered are dropped.
//
//   FuiSlider     one slider; a box-titled tool shows the control's title in the small panel
//   FuiRadio      the options as icons in the small panel, the chosen one's title in the bar
//   FuiSliderSet  the items as icons in the bar; an item opens its slider over them, and ok or
//                 cancel then closes the item, not the control
//
// The tool widget creates one, calls the tool's controlOpened, sets subviewRotation, then
// setup; it closes it with removeViews.

#include <memory>

#include <QObject>
#include <QPointer>

#include "app/fui/FuiButton.h"

class Fui;
class FuiFilter;
class FuiPanel;
class FuiWidget;
class QShortcut;
class QWidget;

class FuiControl : public QObject {
    Q_OBJECT
public:
    FuiControl(Fui* fui, FuiWidget* widget, FuiFilter* filter, int controlIndex);
    ~FuiControl() override;

    virtual void setSubviewRotation(double degrees);
    virtual void setup(bool isLandscapeMode);
    virtual void invalidateLayout() {}
    virtual void removeViews();

    virtual void onCancel();
    virtual void onOk();

    FuiButton* cancelButton() const { return cancel; }
    FuiButton* okButton() const { return ok; }

protected:
    // Places cancel and ok at the ends of the bottom bar and keeps them there.
    void setupButtonFrame();
    // The part of the bottom bar between the buttons.
    QRect controlArea() const;
    FuiPanel* fuiMain() const;
    FuiPanel* fuiSub() const;
    // Calls place whenever the bottom bar or the small panel change size.
    void followPanels();
    virtual void place() {}
    static void dropView(QWidget* view);

    Fui* fui;
    FuiWidget* widget;
    FuiFilter* filter;
    int controlIndex;
    bool isLandscapeMode = false;
    double mSubviewRotation = 0;
    QPointer<FuiButton> cancel;
    QPointer<FuiButton> ok;
    // Counts the answers (ok, cancel, an item closed) and the removal, so that a queued key
    // pressed before one of them is dropped.
    int mAnswers = 0;

private:
    std::unique_ptr<QShortcut> mOkKey;
    std::unique_ptr<QShortcut> mEnterKey;
    std::unique_ptr<QShortcut> mCancelKey;
};
