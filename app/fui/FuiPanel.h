#pragma once

// A panel of the tool area: a plain view that tells the views placed in it when it changes size.

#include <QWidget>

class FuiPanel : public QWidget {
    Q_OBJECT
public:
    explicit FuiPanel(QWidget* parent = nullptr);
    void setBackground(const QColor& color);

signals:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
