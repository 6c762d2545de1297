#pragma once

// The interface texts (text ids, qtTrId) in the language of the locale: the installed
// translations (share/tessel/translations) or else those compiled into the resources
// (":/translations/tessel_<language>.qm"), English where the language has none. Call after the
// QApplication exists; a later call replaces the language.

#include <QLocale>

void installTranslations(const QLocale& locale = QLocale::system());
