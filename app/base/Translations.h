#pragma once

// The interface texts (text ids, qtTrId) in the language of the locale: the translations
// compiled into the resources (":/translations/tessel_<language>.qm"), English where the
// language has none. Call once, after the QApplication exists.

#include <QLocale>

void installTranslations(const QLocale& locale = QLocale::system());
