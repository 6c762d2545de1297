#pragma once

// The bottom bar of the grid and of the album list: an arrow ("up" on the grid, "down" on the
// list) and the current album's title, centred together; a tap on either, or Enter on the bar,
// emits `tapped` (the bottomBarTapped of the screens). To the accessibility tree the bar is the
// button "Albums" whose description is the title.
//
// While the library reads the headers of new photos, the bar's right end counts them
// ("Reading 120 of 20000 photos"), a status text of its own to the accessibility tree.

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
    // Shows the count while done < total; hides it once done reaches total.
    void setScanProgress(int done, int total);

    QLabel* imageView = nullptr;
    TouchableLabel* label = nullptr;
    QLabel* scanLabel = nullptr;

signals:
    void tapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutContent();

    int mArrowSide;
};
