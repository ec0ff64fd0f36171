# The codec library, platform-free, in both trees. Its sources are the files
# archive/Dcl*.cpp, archive/Explode*.cpp and archive/Implode*.cpp.
file(GLOB tarvo_dcl_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/Dcl*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Explode*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Implode*.cpp)
if(tarvo_dcl_sources)
  add_library(tarvo_dcl STATIC ${tarvo_dcl_sources})
  target_include_directories(tarvo_dcl PUBLIC ${CMAKE_SOURCE_DIR})
  if(WIN32)
    tarvo_product(tarvo_dcl)
  endif()
endif()
