# Product code: no exceptions, no RTTI, no unwind tables, small, dead
# sections dropped, msvcrt's own printf family (the formats every msvcrt
# knows: no %lld or %zu, which -Wformat refuses under -Werror; %llu it lets
# through, so tests/build looks for it). Any C++ library header switches
# stdio.h to mingw-w64's own printf, so stdio.h is read first, with that
# switch off. The objects carry both link-time-optimisation code and plain
# code: the shipped programs are optimised as a whole, everything else that
# links product libraries (tests, fixtures, tools) takes the plain code.
set(TARVO_PRODUCT_FLAGS -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-ident
    -include stdio.h -flto -ffat-lto-objects -Os -ffunction-sections -fdata-sections
    -Wall -Wextra -Werror -Wno-unused-parameter -Wno-cast-function-type)
set(TARVO_PRODUCT_LINK -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s -fno-use-linker-plugin)
add_compile_definitions(WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0501 WINVER=0x0501 NOMINMAX)

# tarvo_product(target): product flags on a library or executable.
function(tarvo_product target)
  target_compile_options(${target} PRIVATE ${TARVO_PRODUCT_FLAGS})
  target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=0)
  target_link_options(${target} PRIVATE ${TARVO_PRODUCT_LINK})
endfunction()

# tarvo_program(target): one of the shipped programs (TarvoSetup.exe,
# TarvoUninstall.exe, TarvoList.exe). The objects of tarvo_runtime are linked
# into it directly, ahead of every library, so the allocation operators never
# come from libstdc++; nothing else there is used, so neither libstdc++'s
# exception machinery nor winpthread comes in. tests/build checks the result:
# the imported functions against the allowed list, and the size.
function(tarvo_program target)
  tarvo_product(${target})
  target_link_libraries(${target} PRIVATE tarvo_runtime)
  target_link_options(${target} PRIVATE -flto=2 -fuse-linker-plugin -Os)
endfunction()

# ctest runs every Windows test through this wrapper, which uses this build
# tree's private prefix (tools/wine-session), never the user's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run ${CMAKE_BINARY_DIR})

set(TARVO_TEST_LINK -static -static-libgcc -static-libstdc++ -fno-use-linker-plugin)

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

add_subdirectory(runtime)
add_subdirectory(fileio)
add_subdirectory(archive)
add_subdirectory(jpeg)
add_subdirectory(context)
add_subdirectory(engine)
add_subdirectory(ui)
add_subdirectory(app)
add_subdirectory(uninstall)
add_subdirectory(tools/check)
add_subdirectory(tools/brand)
add_subdirectory(tests)
add_subdirectory(examples)
