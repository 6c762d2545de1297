#pragma once

#include <string>
#include <vector>

#include "engine/api/ZrRecipe.h"

// The Qt application. runApplication (`tessel` or `tessel --library DIR`) opens the photo grid
// of the library, the XDG Pictures folder by default, and shows its errors in dialogs as well
// as on standard error; runViewer (`tessel [view] FILE`, the command line has checked the
// arguments) opens the viewer on the photo with the filters pushed in the order given.
//
// Exit status: 0 when the window was closed, 1 when the photo cannot be loaded or no OpenGL 3.3
// core context can be made, 2 for a usage error of runApplication.
int runApplication(int argc, char** argv);
int runViewer(char** argv, const std::string& path, const std::vector<ZrRecipeStep>& filters);
