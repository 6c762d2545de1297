#include "app/base/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

void installTranslations(const QLocale& locale) {
    static QTranslator* current = nullptr;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    auto* translator = new QTranslator;
    // The installed files first (share/tessel/translations beside bin/), so a translation can
    // be corrected without a new build; the ones built into the program otherwise.
    QString installed = QCoreApplication::applicationDirPath() + "/../share/tessel/translations";
    if (translator->load(locale, "tessel", "_", installed) ||
        translator->load(locale, "tessel", "_", ":/translations") || translator->load(":/translations/tessel_en.qm")) {
        QCoreApplication::installTranslator(translator);
        current = translator;
    } else {
        delete translator;
    }
}
