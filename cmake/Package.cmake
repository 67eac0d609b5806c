# What a user of the library gets: the install rules, the CMake package
# (HalvoZEB::HalvoZEB, installed and in the build tree), the pkg-config file
# and the CPack packages (.tar.gz and .deb on Linux, .zip on Windows).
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

# pkg-config: the prefix is found from the file's own place, so an unpacked
# archive works wherever it lies.
file(RELATIVE_PATH zeb_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" zeb_pc_to_prefix "${zeb_pc_to_prefix}")
file(RELATIVE_PATH zeb_pc_libdir /prefix /prefix/${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH zeb_pc_includedir /prefix /prefix/${CMAKE_INSTALL_INCLUDEDIR})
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
install(FILES ${PROJECT_BINARY_DIR}/HalvoZEB.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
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
  set(CPACK_GENERATOR TGZ DEB)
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

set(CPACK_DEBIAN_PACKAGE_NAME halvozeb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
if(ZEB_TARGET_ARCH STREQUAL "i686")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${PROJECT_DESCRIPTION}
 One shared library with 27 C exports: aligned buffers, vector fill, copy and
 arithmetic, a power-of-two complex FFT, magnitude, Hann window, log10, exp,
 thresholds, extrema and float-to-integer conversion, bound at load to the
 implementation tier the processor runs. With the header, the CMake package
 and the pkg-config file.")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
# The archives unpack to bin/, include/, lib/ anywhere; the .deb installs
# under /usr.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
include(CPack)
