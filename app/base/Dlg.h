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
    QPushButton* makeButton(const QString& text);

    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void relayout() = 0;
};
