# The bounded text copies are platform-free: both trees build them (the
# native one for the command-line parsers, their tests and fuzzers).
add_library(tarvo_text STATIC ${CMAKE_SOURCE_DIR}/fileio/Text.cpp)
target_include_directories(tarvo_text PUBLIC ${CMAKE_SOURCE_DIR})
if(WIN32)
  tarvo_product(tarvo_text)
endif()
