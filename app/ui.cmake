# The Qt application: the preview, the viewer window and the application shell.
set(CMAKE_AUTOMOC ON)

# The application's ground, below the tools and the screens.
add_library(tessel_app_base STATIC
  base/Bg.cpp
  base/QtImage.cpp
)
target_link_libraries(tessel_app_base PUBLIC tessel_engine Qt6::Gui)

add_library(tessel_ui STATIC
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
target_link_libraries(tessel_ui PUBLIC tessel_app_base tessel_engine tessel_cli Qt6::Widgets Qt6::OpenGLWidgets Qt6::OpenGL)

# The tools of the editing screen.
add_subdirectory(fui)
