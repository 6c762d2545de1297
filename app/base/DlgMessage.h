#pragma once

// A message with one "dismiss" button; Escape and Enter dismiss it too.

#include <functional>

#include "app/base/Dlg.h"

class DlgMessage : public Dlg {
    Q_OBJECT

public:
    static DlgMessage* show(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void()> completion);

    QPushButton* button = nullptr;

    void onDismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void relayout() override;

private:
    DlgMessage(DlgDelegate* owner, QWidget* view, const QString& text, std::function<void()> completion);

    QLabel* mLabel = nullptr;
    std::function<void()> mCompletion;
    bool mAnswered = false;
};
