#pragma once

// The dialog family: views shown over a screen (not windows), black with rounded corners and
// white 20-point text. The screen that shows one is its DlgDelegate and removes it in dismissDlg.
//
//   dlg = DlgAsk::show(this, rootView, qtTrId("msg_delete_photo"), [this](bool yes) { ... });
//   void dismissDlg() override { dlg->deleteLater(); dlg = nullptr; }

#include <QWidget>

class QLabel;
class QPushButton;

class DlgDelegate {
public:
    virtual ~DlgDelegate() = default;
    virtual void dismissDlg() = 0;
};

class Dlg : public QWidget {
    Q_OBJECT

public:
    DlgDelegate* delegate = nullptr;

protected:
    Dlg(DlgDelegate* owner, QWidget* view);

    // Centres the dialog in its view at the given size.
    void centre(QSize size);
    QLabel* makeLabel(const QString& text);
    // Sizes a text label for a dialog 1.3 times as wide as its text, the text wrapped where that
    // would not fit into the view with a margin at either side; the dialog's width and the
    // label's height.
    QSize wrapLabel(QLabel* label) const;
    QPushButton* makeButton(const QString& text);

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void relayout() = 0;
};
