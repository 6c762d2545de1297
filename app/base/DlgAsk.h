#pragma once

// A yes/no question. The completion gets the answer once; then the delegate removes the dialog.
// Keyboard: Enter answers the focused button, which starts as no (the safe answer); Escape
// answers no.

#include <functional>

#include "app/base/Dlg.h"

class DlgAsk : public Dlg {
    Q_OBJECT

public:
    static DlgAsk* show(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void(bool)> completion);

    QPushButton* yesButton = nullptr;
    QPushButton* noButton = nullptr;

    void onYes();
    void onNo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void relayout() override;

private:
    DlgAsk(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void(bool)> completion);
    void answer(bool yes);

    QLabel* mLabel = nullptr;
    std::function<void(bool)> mCompletion;
};
