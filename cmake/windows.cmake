# Product code: no exceptions, no RTTI, small, dead sections dropped, runtime
# linked statically so that the executables import system DLLs only.
set(TARVO_PRODUCT_FLAGS -fno-exceptions -fno-rtti -Os -ffunction-sections -fdata-sections
    -Wall -Wextra -Werror -Wno-unused-parameter -Wno-cast-function-type)
set(TARVO_PRODUCT_LINK -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s)
add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0501 WINVER=0x0501 NOMINMAX)

# tarvo_product(target): product flags on a library or executable.
function(tarvo_product target)
  target_compile_options(${target} PRIVATE ${TARVO_PRODUCT_FLAGS})
  target_link_options(${target} PRIVATE ${TARVO_PRODUCT_LINK})
endfunction()

# ctest runs every Windows test through this wrapper, which uses this build
# tree's private prefix (tools/wine-session), never the user's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run ${CMAKE_BINARY_DIR})

set(TARVO_TEST_LINK -static -static-libgcc -static-libstdc++)

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# tarvo_windows_test(name sources... LIBS libs...): a GoogleTest executable
# run under Wine as one ctest entry.
function(tarvo_windows_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gmock gtest_main)
  target_link_options(${name} PRIVATE ${TARVO_TEST_LINK})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS "windows;${T_LABELS}")
endfunction()

add_subdirectory(fileio)
add_subdirectory(archive)
add_subdirectory(jpeg)
add_subdirectory(engine)
add_subdirectory(ui)
add_subdirectory(app)
add_subdirectory(uninstall)
add_subdirectory(tests)
add_subdirectory(examples)
