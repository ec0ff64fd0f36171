# Platform-free parts built with the host compiler. TARVO_SANITIZE=ON adds
# AddressSanitizer and UBSan; TARVO_FUZZ=ON (clang) builds the libFuzzer targets.
option(TARVO_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
option(TARVO_FUZZ "Build libFuzzer targets (needs clang)" OFF)
# The Windows tree's program folder (TarvoSetup.exe, TarvoUninstall.exe):
# what the tarvo tests pack and what a package carries beside tarvo.
set(TARVO_WINDOWS_PROGRAMS "" CACHE PATH "bin folder of the Windows build tree")

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
add_compile_options(-Wall -Wextra)
if(TARVO_SANITIZE OR TARVO_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TARVO_FUZZ)
  # Coverage instrumentation everywhere; the fuzzer main only in the targets.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# tarvo_product(target): the product's platform-free code builds without warnings.
function(tarvo_product target)
  target_compile_options(${target} PRIVATE -Werror)
endfunction()

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# tarvo_native_test(name sources... LIBS libs...)
function(tarvo_native_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS "native;${T_LABELS}")
endfunction()

# tarvo_fuzzer(name sources... LIBS libs...): libFuzzer target, only with TARVO_FUZZ.
function(tarvo_fuzzer name)
  if(NOT TARVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()

add_subdirectory(archive)
include(${CMAKE_SOURCE_DIR}/fileio/text.cmake)
include(${CMAKE_SOURCE_DIR}/fileio/path-rule.cmake)
include(${CMAKE_SOURCE_DIR}/fileio/folder-check.cmake)
include(${CMAKE_SOURCE_DIR}/context/command-line.cmake)
add_subdirectory(jpeg)
add_subdirectory(format)
add_subdirectory(tests)
add_subdirectory(tools)
include(${CMAKE_SOURCE_DIR}/cmake/package.cmake)
