#pragma once

// The tools' texts: one translation file per language, compiled in.

#include <QLocale>

class QTranslator;

// Installs the tools' texts for the locale (English when there is none for it); the returned
// translator stays installed until it is destroyed.
QTranslator* installFuiTranslations(const QLocale& locale = QLocale());
