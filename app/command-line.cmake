# The install-mode command-line reader is platform-free: both trees build it
# (the native one for its tests and fuzzing).
add_library(tarvo_command_line STATIC ${CMAKE_SOURCE_DIR}/app/InstallCommandLine.cpp)
target_include_directories(tarvo_command_line PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarvo_command_line PUBLIC tarvo_script_format)
if(WIN32)
  tarvo_product(tarvo_command_line)
endif()
