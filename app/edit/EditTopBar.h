#pragma once

// The editing screen's top bar: Back, Split, Undo and Save, spread evenly over a black bar. The
// split button turns red while a comparison is shown; Undo's context menu (a right click, the
// menu key) is the edit's history.

#include <vector>

#include <QWidget>

class TouchableImageView;

class EditTopBarDelegate {
public:
    virtual ~EditTopBarDelegate() = default;
    virtual void onBack() = 0;
    virtual void onSplit() = 0;
    virtual void onUndo() = 0;
    virtual void onSave() = 0;
    virtual void onHistory() = 0;
};

class EditTopBar : public QWidget {
    Q_OBJECT

public:
    EditTopBar(EditTopBarDelegate* delegate, QWidget* parent = nullptr);

    // Shows whether a comparison is on.
    void showSplit(bool on);
    void setSubviewRotation(double degrees);

    TouchableImageView* backButton() const { return buttons[0]; }
    TouchableImageView* splitButton() const { return buttons[splitIndex]; }
    TouchableImageView* undoButton() const { return buttons[2]; }
    TouchableImageView* saveButton() const { return buttons[3]; }

    static constexpr int splitIndex = 1;
    std::vector<TouchableImageView*> buttons;
    double subviewRotation = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditTopBarDelegate* delegate;
};
