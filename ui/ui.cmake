# tarvo_ui: the three wizard pages, the picture loader and the resources of
# TarvoSetup.exe. The pictures are drawn by the build from text sources with a
# small host program.
find_program(TARVO_HOST_CXX NAMES g++ c++ clang++ REQUIRED)

set(tarvo_pictures ${CMAKE_CURRENT_BINARY_DIR}/pictures)
set(TARVO_MAKE_BITMAP ${tarvo_pictures}/MakeBitmap CACHE INTERNAL "host tool that writes BMP pictures")
add_custom_command(
  OUTPUT ${TARVO_MAKE_BITMAP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tarvo_pictures}
  COMMAND ${TARVO_HOST_CXX} -std=c++17 -O1 -o ${TARVO_MAKE_BITMAP}
          ${CMAKE_CURRENT_SOURCE_DIR}/pictures/MakeBitmap.cpp
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pictures/MakeBitmap.cpp
  COMMENT "Building the picture tool (host)")
# The one owner of the picture tool. Every picture drawn with it (here, the
# example's banner, the test pictures, the end-to-end scenarios) depends on
# this target as well as on the file, so that the tool is linked once and is
# complete before anything runs it.
add_custom_target(tarvo_make_bitmap ALL DEPENDS ${TARVO_MAKE_BITMAP})

add_custom_command(
  OUTPUT ${tarvo_pictures}/folder.bmp
  COMMAND ${TARVO_MAKE_BITMAP} map ${CMAKE_CURRENT_SOURCE_DIR}/pictures/folder.txt
          ${tarvo_pictures}/folder.bmp
  DEPENDS ${TARVO_MAKE_BITMAP} tarvo_make_bitmap ${CMAKE_CURRENT_SOURCE_DIR}/pictures/folder.txt
  COMMENT "Drawing the folder picture")
add_custom_target(tarvo_ui_pictures DEPENDS ${tarvo_pictures}/folder.bmp)

tarvo_manifest(TARVO_UI_MANIFEST Setup "Tarvo Installer setup program")

# The resource script, with absolute paths to its header, manifest and the
# drawn folder picture; app/ compiles it into TarvoSetup.
set(TARVO_UI_RC_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(TARVO_UI_PICTURE_DIR ${tarvo_pictures})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/TarvoSetup.rc.in ${CMAKE_CURRENT_BINARY_DIR}/TarvoSetup.rc @ONLY)
set(TARVO_UI_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/TarvoSetup.rc CACHE INTERNAL "resource script of TarvoSetup")
# The resource compiler reports no dependencies: the files the script takes
# in, which every folder that compiles it names (tarvo_ui_resource_inputs).
set(TARVO_UI_RESOURCE_INPUTS ${TARVO_UI_MANIFEST} ${tarvo_pictures}/folder.bmp ${CMAKE_CURRENT_SOURCE_DIR}/resource.h
    CACHE INTERNAL "files that the resource script of TarvoSetup takes in")
macro(tarvo_ui_resource_inputs)
  set_source_files_properties(${TARVO_UI_RESOURCES} PROPERTIES OBJECT_DEPENDS "${TARVO_UI_RESOURCE_INPUTS}")
endmacro()

add_library(tarvo_ui STATIC BannerImage.cpp PageLook.cpp ReadyDialog.cpp TermsDialog.cpp ProgressDialog.cpp
            ${TARVO_UI_JPEG_SOURCES})
target_include_directories(tarvo_ui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarvo_ui PUBLIC tarvo_engine tarvo_context tarvo_command_line tarvo_jpeg tarvo_fileio
                      gdi32 user32 shell32 ole32)
add_dependencies(tarvo_ui tarvo_ui_pictures)
tarvo_product(tarvo_ui)
