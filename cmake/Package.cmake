# What a user of the library gets: the install rules, the CMake package
# (HalvoZEB::HalvoZEB, installed and in the build tree), the pkg-config file
# and the CPack archives (.tar.gz on Linux, .zip on Windows).
include(CMakePackageConfigHelpers)

set(ZEB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/HalvoZEB)
if(WIN32)
  # The zip's top level: README, LICENSE and CHANGELOG beside bin/, lib/ and include/.
  set(ZEB_DOC_DIR .)
else()
  set(ZEB_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

# The package files, for the build tree and for the installed tree.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HalvoZEBConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/HalvoZEBConfig.cmake.in
  ${PROJECT_BINARY_DIR}/HalvoZEBConfig.cmake
  INSTALL_DESTINATION ${ZEB_CMAKE_DIR}
  NO_SET_AND_CHECK_MACRO)
# -DHalvoZEB_DIR=<build directory> finds the library where it was built.
export(TARGETS HalvoZEB NAMESPACE HalvoZEB:: FILE ${PROJECT_BINARY_DIR}/HalvoZEBTargets.cmake)

# pkg-config. Installed under /usr or /usr/local the file names its prefix,
# so that pkg-config recognises the system directories and leaves them out of
# the flags; anywhere else (an unpacked archive, a private prefix) it finds the
# prefix from its own place, so the tree works wherever it lies. The choice is
# made at install time, when the prefix (--prefix, CPack's staging) is known.
file(RELATIVE_PATH zeb_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" zeb_pc_to_prefix "${zeb_pc_to_prefix}")
file(RELATIVE_PATH zeb_pc_libdir /prefix /prefix/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH zeb_pc_includedir /prefix /prefix/${CMAKE_INSTALL_INCLUDEDIR})
set(zeb_pc_prefix "\${pcfiledir}/${zeb_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/HalvoZEB.pc.in ${PROJECT_BINARY_DIR}/HalvoZEB.pc @ONLY)

if(NOT ZEB_INSTALL)
  return()
endif()

# A release install is stripped whether or not --strip is given; the build
# tree keeps its symbol tables for the tests that read them. (The rules run
# in order, so this comes before the library's.)
option(ZEB_INSTALL_STRIP "Strip the library when installing a Release or MinSizeRel build" ON)
if(ZEB_INSTALL_STRIP AND CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_CONFIG_NAME MATCHES \"^(Release|MinSizeRel)$\")
      set(CMAKE_INSTALL_DO_STRIP ON)
    endif()")
endif()

install(TARGETS HalvoZEB EXPORT HalvoZEBTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/HalvoZEB.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT HalvoZEBTargets NAMESPACE HalvoZEB:: DESTINATION ${ZEB_CMAKE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/HalvoZEBConfig.cmake ${PROJECT_BINARY_DIR}/HalvoZEBConfigVersion.cmake
        DESTINATION ${ZEB_CMAKE_DIR})
install(CODE "
  set(PROJECT_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(zeb_pc_libdir [[${zeb_pc_libdir}]])
  set(zeb_pc_includedir [[${zeb_pc_includedir}]])
  if(CMAKE_INSTALL_PREFIX MATCHES [[^/usr(/local)?/*$]])
    string(REGEX REPLACE [[/+$]] [[]] zeb_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  else()
    set(zeb_pc_prefix [[\${pcfiledir}/${zeb_pc_to_prefix}]])
  endif()
  set(zeb_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/HalvoZEB.pc\")
  message(STATUS \"Installing: \${zeb_pc_file} (prefix=\${zeb_pc_prefix})\")
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/HalvoZEB.pc.in]] \"\${zeb_pc_file}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${zeb_pc_file}\")")
if(WIN32)
  # From it an MSVC user makes an import library: lib /def:HalvoZEB.def /machine:x86
  # (/machine:x64 for the 64-bit DLL's)
  install(FILES ${ZEB_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${ZEB_DOC_DIR})

# ---- Packages ---------------------------------------------------------------
if(WIN32)
  set(zeb_package_system Windows-${ZEB_TARGET_ARCH})
  set(CPACK_GENERATOR ZIP)
  # The 32-bit zip also carries the 64-bit build, installed as a tree of its
  # own under x64/ (bin/HalvoZEB.dll, lib/ with its import library and .def,
  # the header and the CMake and pkg-config files): one download for hosts of
  # either width. The windows-i686 preset names build/windows-x64, which must
  # be built first (scripts/package does).
  if(ZEB_TARGET_ARCH STREQUAL "i686")
    set(ZEB_PACKAGE_X64_BUILD "" CACHE PATH "The windows-x64 build whose install tree the zip carries under x64/")
    if(ZEB_PACKAGE_X64_BUILD)
      set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                       "${ZEB_PACKAGE_X64_BUILD};${PROJECT_NAME};ALL;/x64")
      set(zeb_package_system Windows)
    endif()
  endif()
else()
  set(zeb_package_system ${CMAKE_SYSTEM_NAME}-${ZEB_TARGET_ARCH})
  # The Debian packages are built from debian/ (scripts/debian-packages).
  set(CPACK_GENERATOR TGZ)
  # The archive holds the library and its development files; zeb-spectrum
  # (component tools) needs the system's libsndfile and cairo, and ships in
  # the Debian package halvozeb-tools.
  set(CPACK_COMPONENTS_ALL Unspecified)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()
set(CPACK_PACKAGE_NAME HalvoZEB)
set(CPACK_PACKAGE_VENDOR "HalvoZEB developers")
set(CPACK_PACKAGE_CONTACT "HalvoZEB developers <halvozeb@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME HalvoZEB-${PROJECT_VERSION}-${zeb_package_system})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
# The archives unpack to bin/, include/, lib/ anywhere.
set(CPACK_PACKAGING_INSTALL_PREFIX "")
include(CPack)
