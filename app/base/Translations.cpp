#include "app/base/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

void installTranslations(const QLocale& locale) {
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto* translator = new QTranslator;
    if (translator->load(locale, "tessel", "_", ":/translations") ||
        translator->load(":/translations/tessel_en.qm")) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}
