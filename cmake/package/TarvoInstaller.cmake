# tarvo_add_installer(TARGET
#     OUTPUT FILE
#     (FILES FILE... | FOLDER DIR | INSTALL_TREE [COMPONENT NAME])
#     [SCRIPT FILE] [CODEPAGE N] [NO_UNINSTALLER] [DEPENDS TARGET...] [ALL])
#
# A target that builds the installer OUTPUT (relative: in the current binary
# folder) with tarvo build from a payload:
#   FILES         the files (relative: in the current source folder;
#                 generator expressions allowed, such as $<TARGET_FILE:app>),
#                 each packed under its file name;
#   FOLDER        a folder as it is, its subfolders installed by the script's
#                 [CopyFolder] and [CopyFile] lines;
#   INSTALL_TREE  what cmake --install of this project puts under a prefix
#                 (of COMPONENT alone when given), as a folder.
# SCRIPT is the install script, packed as setup.dat (the payload may carry
# its own instead). The payload is gathered afresh into
# <binary folder>/<TARGET>.payload on every build of the target; tarvo's
# check errors fail the build with file:line. The uninstaller of the tarvo
# package is packed unless the payload has one or NO_UNINSTALLER is given.
# DEPENDS names the targets whose files the payload takes (for FILES with
# $<TARGET_FILE:...> CMake knows them itself; INSTALL_TREE needs them all).
function(tarvo_add_installer target)
  cmake_parse_arguments(T "NO_UNINSTALLER;INSTALL_TREE;ALL" "OUTPUT;SCRIPT;FOLDER;CODEPAGE;COMPONENT"
                        "FILES;DEPENDS" ${ARGN})
  if(NOT T_OUTPUT)
    message(FATAL_ERROR "tarvo_add_installer(${target}): OUTPUT is required")
  endif()
  set(sources 0)
  foreach(kind T_FILES T_FOLDER T_INSTALL_TREE)
    if(${kind})
      math(EXPR sources "${sources} + 1")
    endif()
  endforeach()
  if(NOT sources EQUAL 1)
    message(FATAL_ERROR "tarvo_add_installer(${target}): give one of FILES, FOLDER and INSTALL_TREE")
  endif()
  if(T_COMPONENT AND NOT T_INSTALL_TREE)
    message(FATAL_ERROR "tarvo_add_installer(${target}): COMPONENT goes with INSTALL_TREE")
  endif()
  get_filename_component(output "${T_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(payload "${CMAKE_CURRENT_BINARY_DIR}/${target}.payload")
  set(commands COMMAND "${CMAKE_COMMAND}" -E rm -rf "${payload}")
  set(depends)
  if(T_FILES)
    # Relative names are the source folder's; generator expressions stay.
    set(files)
    foreach(file IN LISTS T_FILES)
      if(NOT file MATCHES "^\\$<")
        get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      endif()
      list(APPEND files "${file}")
    endforeach()
    list(APPEND commands COMMAND "${CMAKE_COMMAND}" -E make_directory "${payload}"
         COMMAND "${CMAKE_COMMAND}" -E copy ${files} "${payload}/")
    list(APPEND depends ${files})
  elseif(T_FOLDER)
    get_filename_component(folder "${T_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND commands COMMAND "${CMAKE_COMMAND}" -E copy_directory "${folder}" "${payload}")
  else()
    set(component)
    if(T_COMPONENT)
      set(component --component "${T_COMPONENT}")
    endif()
    list(APPEND commands COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --prefix "${payload}"
         ${component})
  endif()
  if(T_SCRIPT)
    get_filename_component(script "${T_SCRIPT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND commands COMMAND "${CMAKE_COMMAND}" -E make_directory "${payload}"
         COMMAND "${CMAKE_COMMAND}" -E copy "${script}" "${payload}/setup.dat")
    list(APPEND depends "${script}")
  endif()
  set(options)
  if(T_CODEPAGE)
    list(APPEND options --codepage "${T_CODEPAGE}")
  endif()
  if(T_NO_UNINSTALLER)
    list(APPEND options --no-uninstaller)
  else()
    list(APPEND options --uninstaller "${TARVO_UNINSTALLER}")
  endif()
  list(APPEND commands COMMAND Tarvo::tarvo build --stub "${TARVO_STUB}" ${options} "${output}" "${payload}")
  add_custom_command(OUTPUT "${output}" ${commands} DEPENDS ${depends} ${T_DEPENDS} Tarvo::tarvo
                     COMMENT "Building the installer ${T_OUTPUT}" VERBATIM)
  set(all)
  if(T_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${output}")
  if(T_DEPENDS)
    add_dependencies(${target} ${T_DEPENDS})
  endif()
endfunction()
