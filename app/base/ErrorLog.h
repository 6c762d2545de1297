#pragma once

#include <string_view>

// The application's error line: the source file's base name, "E" and the message, joined by
// single spaces. The message is written as it is, never used as a format.
//
//   errorLog(__FILE__, "Unable to delete file " + path);
void errorLog(std::string_view sourceFile, std::string_view message);
