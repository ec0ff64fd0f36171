# The command-line readers (install mode, pack mode, the uninstaller) are
# platform-free: both trees build them (the native one for tests and fuzzing).
add_library(tarvo_command_line STATIC ${CMAKE_SOURCE_DIR}/context/InstallCommandLine.cpp
            ${CMAKE_SOURCE_DIR}/app/PackCommandLine.cpp ${CMAKE_SOURCE_DIR}/uninstall/UninstallCommandLine.cpp)
target_include_directories(tarvo_command_line PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarvo_command_line PUBLIC tarvo_script_format tarvo_text)
if(WIN32)
  tarvo_product(tarvo_command_line)
endif()
