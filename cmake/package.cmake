# The installable kit, from the native tree: tarvo, the stub and the
# uninstaller that the Windows tree built (TARVO_WINDOWS_PROGRAMS), the
# author's guide, and the CMake package (find_package(Tarvo)). cmake --install
# puts them under a prefix; cpack makes a Debian package and a .tar.gz of the
# same tree (tools/package builds both trees and runs it). Not in the
# sanitizer or fuzz trees, whose tarvo needs their runtime libraries.
if(TARVO_SANITIZE OR TARVO_FUZZ OR NOT TARVO_WINDOWS_PROGRAMS)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(TARVO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tarvo)
set(TARVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvo)
set(TARVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tarvo)

install(TARGETS tarvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TARVO_WINDOWS_PROGRAMS}/TarvoSetup.exe ${TARVO_WINDOWS_PROGRAMS}/TarvoUninstall.exe
        DESTINATION ${TARVO_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/authoring.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${TARVO_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/copyright DESTINATION ${TARVO_DOC_DIR})

# find_package(Tarvo): the paths relative to the config file, so that the
# tree works wherever it is unpacked.
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/package/TarvoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/TarvoConfig.cmake INSTALL_DESTINATION ${TARVO_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_BINDIR TARVO_DATA_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/TarvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/package/TarvoConfig.cmake ${CMAKE_BINARY_DIR}/package/TarvoConfigVersion.cmake
        ${CMAKE_SOURCE_DIR}/cmake/package/TarvoInstaller.cmake DESTINATION ${TARVO_CMAKE_DIR})

set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvo Installer project")
set(CPACK_PACKAGE_CONTACT "Tarvo Installer project <tarvo@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds self-extracting installers for 32-bit Windows")
set(CPACK_PACKAGE_DESCRIPTION "tarvo checks an installer's payload and script, brands, packs and signs the installer, and lists, extracts and verifies finished ones. The package holds the installer stub and uninstaller (Windows programs), the author's guide and a CMake package (find_package(Tarvo)).")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGE_FILE_NAME tarvo-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
# The Debian package: dpkg-shlibdeps finds what tarvo links (the C library
# alone); signing needs osslsigncode, which is only suggested.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode, cmake")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
include(CPack)
