#pragma once

// The grid's top bar: the application's icon at the left, its name in the middle, and a menu
// place at the right that has no function.

#include <QWidget>

class QLabel;

class MainTopBar : public QWidget {
    Q_OBJECT

public:
    explicit MainTopBar(QWidget* parent = nullptr);

    QLabel* icon = nullptr;
    QWidget* menuButton = nullptr;
    QLabel* label = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
