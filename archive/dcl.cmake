# The codec library, platform-free, in both trees.
add_library(tarvo_dcl STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/DclTables.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Explode.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Implode.cpp
)
target_include_directories(tarvo_dcl PUBLIC ${CMAKE_SOURCE_DIR})
tarvo_product(tarvo_dcl)
