#pragma once

#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"

// The Qt application. runApplication (`tessel` or `tessel --library DIR`) opens the photo grid
// of the library, the XDG Pictures folder by default, and shows its errors in dialogs as well
// as on standard error. runEditor (`tessel [view] FILE [--filter ...]`, the command line has
// checked the arguments) opens the editing screen over the default library's grid on the photo
// itself, with the filters already on the stack as undoable steps; a save goes to the library's
// save folder as the grid's edits do.
//
// Exit status: 0 when the window was closed, 1 when the photo cannot be loaded or no OpenGL 3.3
// core context can be made, 2 for a usage error of runApplication, 128 plus the signal when
// SIGTERM, SIGINT or SIGHUP ended it (after the screens were torn down).
int runApplication(int argc, char** argv);
int runEditor(char** argv, const std::string& path, const std::vector<ZrRecipeStep>& filters);
