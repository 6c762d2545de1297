#pragma once

// The grid's top bar: the application's icon at the left, its name in the middle, the search
// field for file names towards the right (with a clear button; Escape in it clears it), and a
// menu place at the right that has no function.

#include <QWidget>

class QLabel;
class QLineEdit;

class MainTopBar : public QWidget {
    Q_OBJECT

public:
    explicit MainTopBar(QWidget* parent = nullptr);

    QLabel* icon = nullptr;
    QWidget* menuButton = nullptr;
    QLabel* label = nullptr;
    QLineEdit* search = nullptr;

signals:
    // Return, or Escape in an empty field: the search is done with.
    void searchLeft();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
