# The install archive and the file-to-file compressed stream (Windows side).
set(tarvo_archive_sources ${CMAKE_CURRENT_SOURCE_DIR}/InstallArchive.cpp)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/CompressedStream.cpp)
  list(APPEND tarvo_archive_sources ${CMAKE_CURRENT_SOURCE_DIR}/CompressedStream.cpp)
endif()
add_library(tarvo_archive STATIC ${tarvo_archive_sources})
target_include_directories(tarvo_archive PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarvo_archive PUBLIC tarvo_fileio)
if(TARGET tarvo_dcl)
  target_link_libraries(tarvo_archive PUBLIC tarvo_dcl)
endif()
tarvo_product(tarvo_archive)

# The archive throughput benchmark runs under Wine, so it builds in this tree.
include(${CMAKE_SOURCE_DIR}/tools/archive-bench/bench.cmake OPTIONAL)
