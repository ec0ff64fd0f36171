# The install archive and the file-to-file compressed stream (Windows side).
add_library(tarvo_archive STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/InstallArchive.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/CompressedStream.cpp
)
target_include_directories(tarvo_archive PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tarvo_archive PUBLIC tarvo_fileio tarvo_dcl tarvo_archive_format)
tarvo_product(tarvo_archive)

# The archive throughput benchmark runs under Wine, so it builds in this tree.
include(${CMAKE_SOURCE_DIR}/tools/archive-bench/bench.cmake)
