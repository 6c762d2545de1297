#pragma once

// The Qt application: `tessel view FILE [--filter NAME:ARG=VALUE,...]...` opens the viewer on
// FILE with the filters applied in the order given; `tessel` without arguments asks for a photo
// in a file dialog first (and shows its errors in dialogs as well as on standard error).
//
// Exit status: 0 when the window was closed, 1 when the photo cannot be loaded or no OpenGL 3.3
// core context can be made, 2 for a usage error.
int runApplication(int argc, char** argv);
