# ArchiveBench: pack and extract throughput, block copies against one byte
# per call (run with tools/archive-bench/run).
add_executable(ArchiveBench ${CMAKE_CURRENT_LIST_DIR}/ArchiveBench.cpp)
target_link_libraries(ArchiveBench PRIVATE tarvo_archive)
target_compile_options(ArchiveBench PRIVATE -O2 -Wall)
target_link_options(ArchiveBench PRIVATE ${TARVO_TEST_LINK})
set_target_properties(ArchiveBench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
