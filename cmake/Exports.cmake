# The two .def files of the Windows builds, written from the export list in
# frame/exports.h (and, for the testing library, the hooks of
# frame/testing_hooks.h): one entry per line of those lists. CMake reruns
# this whenever either header changes.
#   ZEB_DEF_FILE          HalvoZEB.def: the 27 exports at their ordinals
#   ZEB_TESTING_DEF_FILE  HalvoZEB_testing.def: the same and the hooks
# The names carry the stdcall decoration (name@bytes) except for 64-bit
# Windows, whose one calling convention decorates nothing.
set(_exports_h "${PROJECT_SOURCE_DIR}/src/frame/exports.h")
set(_hooks_h "${PROJECT_SOURCE_DIR}/src/frame/testing_hooks.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_exports_h}" "${_hooks_h}")

# _zeb_read_list(<header> <macro> <var>): "name@bytes[ @ordinal]" lines (or
# "name[ @ordinal]" where ZEB_DEF_DECORATED is off), one per entry of the list. (The header is read whole and matched: its lines end
# in backslashes, which a CMake list would take for escapes of its separators.)
function(_zeb_read_list header macro numbers var)
  file(READ "${header}" text)
  string(REGEX MATCHALL "${macro}\\(zeb[A-Za-z0-9]+(, [0-9]+)+" entries "${text}")
  set(lines "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^${macro}\\(" "" entry "${entry}")
    string(REPLACE ", " ";" fields "${entry}")
    list(GET fields 0 name)
    if(numbers EQUAL 3)  # ordinal, row, argument bytes
      list(GET fields 1 ordinal)
      list(GET fields 3 bytes)
      set(ordinal " @${ordinal}")
    else()               # argument bytes
      list(GET fields 1 bytes)
      set(ordinal "")
    endif()
    if(ZEB_DEF_DECORATED)
      string(APPEND lines "    ${name}@${bytes}${ordinal}\n")
    else()
      string(APPEND lines "    ${name}${ordinal}\n")
    endif()
  endforeach()
  set(${var} "${lines}" PARENT_SCOPE)
  list(LENGTH entries count)
  set(${var}_COUNT ${count} PARENT_SCOPE)
endfunction()

if(WIN32 AND ZEB_TARGET_ARCH STREQUAL "x86_64")
  set(ZEB_DEF_DECORATED OFF)
else()
  set(ZEB_DEF_DECORATED ON)
endif()
_zeb_read_list("${_exports_h}" ZEB_EXPORT 3 _exports)
if(NOT _exports_COUNT EQUAL 27)
  message(FATAL_ERROR "frame/exports.h: ${_exports_COUNT} exports read, 27 expected")
endif()
_zeb_read_list("${_hooks_h}" ZEB_TEST_HOOK 1 _hooks)

set(ZEB_DEF_FILE "${PROJECT_BINARY_DIR}/def/HalvoZEB.def")
set(ZEB_TESTING_DEF_FILE "${PROJECT_BINARY_DIR}/def/HalvoZEB_testing.def")
file(CONFIGURE OUTPUT "${ZEB_DEF_FILE}" CONTENT "LIBRARY HalvoZEB.dll\nEXPORTS\n${_exports}" @ONLY)
file(CONFIGURE OUTPUT "${ZEB_TESTING_DEF_FILE}" CONTENT
     "LIBRARY HalvoZEB_testing.dll\nEXPORTS\n${_exports}${_hooks}" @ONLY)
unset(_exports)
unset(_hooks)
