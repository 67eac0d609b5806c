# ZEB_TARGET_ARCH, x86_64 or i686, follows the target processor unless given:
# a toolchain file that names an i?86 processor builds the 32-bit library.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
  set(zeb_default_arch x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86)$")
  set(zeb_default_arch i686)
else()
  set(zeb_default_arch "")
endif()
# A 64-bit processor name with a 32-bit compiler (-m32 without a toolchain
# file) is still a 32-bit target.
if(zeb_default_arch STREQUAL "x86_64" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(zeb_default_arch i686)
endif()
set(ZEB_TARGET_ARCH "${zeb_default_arch}" CACHE STRING "x86_64 or i686 (default: from CMAKE_SYSTEM_PROCESSOR)")
set_property(CACHE ZEB_TARGET_ARCH PROPERTY STRINGS x86_64 i686)
if(NOT ZEB_TARGET_ARCH MATCHES "^(x86_64|i686)$")
  message(FATAL_ERROR "HalvoZEB builds for x86_64 or i686, not for '${CMAKE_SYSTEM_PROCESSOR}'; "
                      "set ZEB_TARGET_ARCH or use a toolchain file that names the processor")
endif()
if((ZEB_TARGET_ARCH STREQUAL "x86_64" AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8) OR
   (ZEB_TARGET_ARCH STREQUAL "i686" AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4))
  message(FATAL_ERROR "ZEB_TARGET_ARCH=${ZEB_TARGET_ARCH} does not fit the compiler's "
                      "${CMAKE_SIZEOF_VOID_P}-byte pointers")
endif()
