# The Qt application: the photo library, the preview, the viewer window and the application shell.
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets OpenGLWidgets OpenGL Svg DBus LinguistTools)

# The folder-backed photo library, its thumbnails and saving: no widgets.
add_library(tessel_library STATIC
  library/CaptureTime.cpp
  library/ImageSaver.cpp
  library/JpegExif.cpp
  library/LibraryAccess.cpp
  library/LibraryChange.cpp
  library/LibraryScan.cpp
  library/PhotoFormats.cpp
  library/PhotoGridModel.cpp
  library/PhotoLibrary.cpp
  library/ThumbnailDecoder.cpp
  library/ThumbnailHelper.cpp
  library/ThumbnailLoader.cpp
  library/ThumbnailStore.cpp
)
target_link_libraries(tessel_library PUBLIC tessel_engine Qt6::Gui)
target_compile_definitions(tessel_library PRIVATE TESSEL_VERSION="${PROJECT_VERSION}")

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
target_link_libraries(tessel_ui PUBLIC tessel_app_base tessel_engine tessel_cli tessel_library
  Qt6::Widgets Qt6::OpenGLWidgets Qt6::OpenGL Qt6::Svg Qt6::DBus)

# The tools of the editing screen.
add_subdirectory(fui)
