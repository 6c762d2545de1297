#pragma once

// The bottom bar of the grid and of the album list: an arrow ("up" on the grid, "down" on the
// list) and the current album's title, centred together; a tap on either, or Enter on the bar,
// emits `tapped` (the bottomBarTapped of the screens). To the accessibility tree the bar is the
// button "Albums" whose description is the title.

#include <QWidget>

class QLabel;
class TouchableLabel;

// A title of 21 characters or more becomes its first 20 and "…".
QString barTitle(const QString& title);

class MainBottomBar : public QWidget {
    Q_OBJECT

public:
    explicit MainBottomBar(const QString& arrow, QWidget* parent = nullptr);

    // Shows the title, cut by barTitle, and lays the bar out again.
    void setTitle(const QString& title);
    QString title() const;
    void setStackVisible(bool visible);
    bool isStackVisible() const;

    QLabel* imageView = nullptr;
    TouchableLabel* label = nullptr;

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutContent();

    int mArrowSide;
};
