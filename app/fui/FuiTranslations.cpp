/*
 * Loads the compiled-in texts for a locale or, failing that, the English file; when neither loads,
 * nothing is installed and the result is null.
 */
#include "app/fui/FuiTranslations.h"

#include <QCoreApplication>
#include <QTranslator>

QTranslator* installFuiTranslations(const QLocale& locale) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(locale, "fui", "_", ":/fui/translations") &&
        !translator->load(":/fui/translations/fui_en.qm")) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
