# The Qt application: the preview, the viewer window and the application shell.
set(CMAKE_AUTOMOC ON)

add_library(tessel_ui STATIC
  base/Bg.cpp
  base/QtImage.cpp
  edit/CropMath.cpp
  edit/Preview.cpp
  edit/PreviewLayer.cpp
  edit/ViewerWindow.cpp
  edit/ZoomAnimator.cpp
  edit/ZoomMath.cpp
  shell/Application.cpp
  shell/ErrorLog.cpp
  shell/QtRenderContext.cpp
)
target_link_libraries(tessel_ui PUBLIC tessel_engine tessel_cli Qt6::Widgets Qt6::OpenGLWidgets Qt6::OpenGL)

# The tools of the editing screen.
add_subdirectory(fui)
