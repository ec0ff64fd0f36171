# Product code: no exceptions, no RTTI, no unwind tables, small (no frame
# pointer either, which this compiler keeps by default, and no copies of a
# function's first part inlined into its callers), dead sections dropped,
# msvcrt's own printf family (the formats every msvcrt knows: no %lld or %zu,
# which -Wformat refuses under -Werror; %llu it lets through, so tests/build
# looks for it). Any C++ library header switches stdio.h to mingw-w64's own
# printf, so stdio.h is read first, with that switch off. The objects carry
# both link-time-optimisation code and plain code: the shipped programs are
# optimised as a whole, everything else that links product libraries (tests,
# fixtures, tools) takes the plain code.
set(TARVO_PRODUCT_FLAGS -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-ident
    -include stdio.h -flto -ffat-lto-objects -Os -fomit-frame-pointer -fno-partial-inlining
    -ffunction-sections -fdata-sections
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
# Size: the whole program is optimised as one partition (one copy of each
# string and constant, calls resolved across every library), with a 4-byte
# stack alignment, which is all Windows gives a callback and the compiler
# realigns where a function needs more; the start-up objects' call-frame
# tables are dropped (cmake/no-unwind-tables.ld).
function(tarvo_program target)
  tarvo_product(${target})
  target_link_libraries(${target} PRIVATE tarvo_runtime)
  target_link_options(${target} PRIVATE -flto -flto-partition=one -fuse-linker-plugin -Os
                      -mpreferred-stack-boundary=2 -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/no-unwind-tables.ld)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/no-unwind-tables.ld)
  get_target_property(windowed ${target} WIN32_EXECUTABLE)
  if(windowed)
    target_link_libraries(${target} PRIVATE tarvo_windows_start)
    target_link_options(${target} PRIVATE -nostartfiles -Wl,-e,_TarvoStart -Wl,--disable-auto-import)
  endif()
endfunction()

# tarvo_manifest(VAR NAME DESCRIPTION): the application manifest of one
# program, from the one template every program shares (cmake/program.manifest.in:
# no rights asked for, the supported Windows versions), as the program
# carries it: without the comments and the blanks between elements (a few
# hundred bytes of every installer). VAR receives its path.
function(tarvo_manifest var name description)
  set(TARVO_MANIFEST_NAME ${name})
  set(TARVO_MANIFEST_DESCRIPTION ${description})
  set(template ${CMAKE_SOURCE_DIR}/cmake/program.manifest.in)
  file(READ ${template} manifest)
  string(CONFIGURE "${manifest}" manifest @ONLY)
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" manifest "${manifest}")
  string(REGEX REPLACE ">[ \t\r\n]+<" "><" manifest "${manifest}")
  string(STRIP "${manifest}" manifest)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.manifest)
  file(CONFIGURE OUTPUT ${out} CONTENT "${manifest}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# ctest runs every Windows test through this wrapper, which uses this build
# tree's private prefix (tools/wine-session), never the user's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run ${CMAKE_BINARY_DIR})

set(TARVO_TEST_LINK -static -static-libgcc -static-libstdc++ -fno-use-linker-plugin)

add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# tarvo_wine_test(name [GTEST] COMMAND command... [TIMEOUT s] [LABELS labels...]):
# one ctest entry that runs under Wine, through tests/support/test-folder:
# the test gets build/win/test-work/<name> for its prefix and work files
# (TARVO_TEST_DIR), and a cleanup entry (<name>.cleanup, a ctest fixture
# that runs even after a time-out killed the test) ends whatever processes
# it left and removes that folder. An exit code of 77 is a skip. GTEST: a
# GoogleTest program, whose skipped cases make the entry a skip.
set(TARVO_TEST_FOLDER ${CMAKE_SOURCE_DIR}/tests/support/test-folder)
set(TARVO_WINE_RUN ${CMAKE_SOURCE_DIR}/tools/wine-run)
function(tarvo_wine_test name)
  cmake_parse_arguments(T "GTEST" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(folder ${CMAKE_BINARY_DIR}/test-work/${name})
  set(mode)
  if(T_GTEST)
    set(mode --gtest)
  endif()
  add_test(NAME ${name} COMMAND bash ${TARVO_TEST_FOLDER} run ${folder} ${mode} ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "windows;${T_LABELS}"
                       SKIP_RETURN_CODE 77 FIXTURES_REQUIRED ${name}.folder)
  add_test(NAME ${name}.cleanup COMMAND bash ${TARVO_TEST_FOLDER} clean ${folder})
  set_tests_properties(${name}.cleanup PROPERTIES TIMEOUT 120 LABELS "windows;cleanup;${T_LABELS}"
                       FIXTURES_CLEANUP ${name}.folder)
endfunction()

# tarvo_windows_test(name sources... LIBS libs... [ARGS args...]): a
# GoogleTest executable run under Wine as one ctest entry (with ARGS, e.g. a
# --gtest_filter that leaves out cases given an entry of their own).
function(tarvo_windows_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS;ARGS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gtest gmock gtest_main)
  target_link_options(${name} PRIVATE ${TARVO_TEST_LINK})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  tarvo_wine_test(${name} GTEST COMMAND ${TARVO_WINE_RUN} ${CMAKE_BINARY_DIR} $<TARGET_FILE:${name}> ${T_ARGS}
                  LABELS ${T_LABELS})
endfunction()

add_subdirectory(runtime)
add_subdirectory(fileio)
add_subdirectory(archive)
add_subdirectory(jpeg)
add_subdirectory(format)
add_subdirectory(context)
add_subdirectory(engine)
add_subdirectory(ui)
add_subdirectory(app)
add_subdirectory(uninstall)
add_subdirectory(tools/check)
add_subdirectory(tools/brand)
add_subdirectory(tools/pack)
add_subdirectory(tools/tarvo)
add_subdirectory(tests)
add_subdirectory(examples)
