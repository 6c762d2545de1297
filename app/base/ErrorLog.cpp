/*
 * Turns "app/base/Dlg.cpp" into the prefix "Dlg E " and logs the line.
 */
#include "app/base/ErrorLog.h"

#include <string>

#include "base/ZrLog.h"

void errorLog(std::string_view sourceFile, std::string_view message) {
    // Without a slash, npos + 1 wraps to 0, keeping the whole name.
    std::string_view base = sourceFile.substr(sourceFile.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
    std::string line(base);
    line += " E ";
    line += message;
    zr::writeLogLine(line);
}
