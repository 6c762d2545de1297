#pragma once

// The saving indicator: a spinner and the "saving" text. No buttons; its owner removes it.

#include "app/base/Dlg.h"

class Spinner;

class DlgSaving : public Dlg {
    Q_OBJECT

public:
    static DlgSaving* show(DlgDelegate* owner, QWidget* view);

    Spinner* spinner = nullptr;

protected:
    void relayout() override;

private:
    DlgSaving(DlgDelegate* owner, QWidget* view);

    QLabel* mLabel = nullptr;
};
