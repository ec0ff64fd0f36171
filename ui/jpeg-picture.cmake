# The JPEG branch of the picture loader; tarvo_ui compiles these sources.
list(APPEND TARVO_UI_JPEG_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/JpegPicture.cpp)
