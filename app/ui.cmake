# The Qt application: the photo library, the editing screen and the application shell.
set(CMAKE_AUTOMOC ON)
find_package(Qt6 REQUIRED COMPONENTS Widgets OpenGLWidgets OpenGL Svg DBus LinguistTools)

# The folder-backed photo library, its thumbnails and saving: no widgets.
add_library(tessel_library STATIC
  library/CaptureTime.cpp
  library/ContinuableEdit.cpp
  library/FileNames.cpp
  library/FolderWatcher.cpp
  library/ImageSaver.cpp
  library/LibraryAccess.cpp
  library/LibraryChange.cpp
  library/LibraryIndex.cpp
  library/LibraryReconcile.cpp
  library/LibraryScan.cpp
  library/PhotoFormats.cpp
  library/PhotoGridModel.cpp
  library/PhotoHeader.cpp
  library/PhotoLibrary.cpp
  library/RawJpegPairs.cpp
  library/PhotoStaging.cpp
  library/RatingSidecar.cpp
  library/ThumbnailDecoder.cpp
  library/ThumbnailHelper.cpp
  library/ThumbnailLoader.cpp
  library/ThumbnailStore.cpp
)
target_link_libraries(tessel_library PUBLIC tessel_engine tessel_app_base Qt6::Gui)
# The library index: the system's SQLite, called directly from the index's one writer thread.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(tessel_library PRIVATE PkgConfig::SQLITE3)
target_compile_definitions(tessel_library PRIVATE TESSEL_VERSION="${PROJECT_VERSION}")

# The application's ground, below the tools and the screens: the palette, the queue, the error
# line, the screens' shared services (busy overlay, alerts), the dialogs, bars and touchable
# views, the pictures and the interface texts.
add_library(tessel_app_base STATIC
  base/Assets.cpp
  base/BaseViewController.cpp
  base/Bg.cpp
  base/DisplayProfile.cpp
  base/Dlg.cpp
  base/DlgAsk.cpp
  base/DlgBubble.cpp
  base/DlgMessage.cpp
  base/DlgSaving.cpp
  base/EditingFolder.cpp
  base/ErrorLog.cpp
  base/GridProbe.cpp
  base/MainBottomBar.cpp
  base/MainTopBar.cpp
  base/OpenableListView.cpp
  base/OrientationSource.cpp
  base/PhotoFile.cpp
  base/PhotoFingerprint.cpp
  base/QtImage.cpp
  base/Spinner.cpp
  base/Touchable.cpp
  base/Trace.cpp
  base/Translations.cpp
)
target_link_libraries(tessel_app_base PUBLIC tessel_engine Qt6::Widgets Qt6::Svg)
# The display's colour profile, read from the X server Qt is connected to.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET GLOBAL xcb)
target_link_libraries(tessel_app_base PRIVATE PkgConfig::XCB)

# The interface texts, compiled from the text-id translations at build time, and the pictures.
set(tessel_ts_files
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/translations/tessel_en.ts
  ${CMAKE_CURRENT_SOURCE_DIR}/resources/translations/tessel_de.ts)
set_source_files_properties(${tessel_ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/translations)
qt_add_lrelease(tessel_app_base TS_FILES ${tessel_ts_files} OPTIONS -idbased QM_FILES_OUTPUT_VARIABLE tessel_qm_files)
qt_add_resources(tessel_app_base tessel_translations PREFIX /translations BASE ${CMAKE_CURRENT_BINARY_DIR}/translations
  FILES ${tessel_qm_files})
file(GLOB tessel_assets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/assets/*.svg)
qt_add_resources(tessel_app_base tessel_assets PREFIX /assets BASE ${CMAKE_CURRENT_SOURCE_DIR}/resources/assets
  FILES ${tessel_assets})

add_library(tessel_ui STATIC
  edit/CropMath.cpp
  edit/CropOverlay.cpp
  edit/EditHistory.cpp
  edit/EditRecovery.cpp
  edit/EditSaving.cpp
  edit/EditTopBar.cpp
  edit/EditViewController.cpp
  edit/Preview.cpp
  edit/PreviewGpu.cpp
  edit/PreviewLayer.cpp
  edit/PreviewSession.cpp
  edit/RecipeFile.cpp
  edit/ZoomAnimator.cpp
  edit/ZoomMath.cpp
  library/AlbumsViewController.cpp
  library/BatchProgress.cpp
  library/BatchUndo.cpp
  library/EditClipboard.cpp
  library/ExportDialog.cpp
  library/GridActions.cpp
  library/GridCellDelegate.cpp
  library/MainViewController.cpp
  library/PasteDialog.cpp
  library/PasteEdit.cpp
  library/PhotoBatchJob.cpp
  library/PhotoExport.cpp
  library/SavedViewController.cpp
  shell/Application.cpp
  shell/NavigationController.cpp
  shell/QtRenderContext.cpp
  shell/QuitOnSignals.cpp
)
target_link_libraries(tessel_ui PUBLIC tessel_fui tessel_app_base tessel_engine tessel_cli tessel_library
  Qt6::Widgets Qt6::OpenGLWidgets Qt6::OpenGL Qt6::Svg Qt6::DBus)

# The tools of the editing screen.
add_subdirectory(fui)
