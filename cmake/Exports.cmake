# The two .def files of the Windows builds, written from the export list in
# frame/exports.h (and, for the testing library, the hooks of
# frame/testing_hooks.h): one entry per line of those lists. CMake reruns
# this whenever either header changes.
#   ZEB_DEF_FILE          HalvoZEB.def: the 27 exports at their ordinals
#   ZEB_TESTING_DEF_FILE  HalvoZEB_testing.def: the same and the hooks
set(_exports_h "${PROJECT_SOURCE_DIR}/frame/exports.h")
set(_hooks_h "${PROJECT_SOURCE_DIR}/frame/testing_hooks.h")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_exports_h}" "${_hooks_h}")

set(_exports "")
# (Read whole and matched: the lines end in backslashes, which a CMake list
# would take for escapes of its separators.)
file(READ "${_exports_h}" _text)
string(REGEX MATCHALL "ZEB_EXPORT\\(zeb[A-Za-z0-9]+, [0-9]+, [0-9]+, [0-9]+," _lines "${_text}")
foreach(_line IN LISTS _lines)
  string(REGEX MATCH "ZEB_EXPORT\\((zeb[A-Za-z0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)," _ "${_line}")
  string(APPEND _exports "    ${CMAKE_MATCH_1}@${CMAKE_MATCH_4} @${CMAKE_MATCH_2}\n")
endforeach()
list(LENGTH _lines _count)
if(NOT _count EQUAL 27)
  message(FATAL_ERROR "frame/exports.h: ${_count} exports read, 27 expected")
endif()

set(_hooks "")
file(READ "${_hooks_h}" _text)
string(REGEX MATCHALL "ZEB_TEST_HOOK\\(zebTest[A-Za-z0-9]+, [0-9]+," _lines "${_text}")
foreach(_line IN LISTS _lines)
  string(REGEX MATCH "ZEB_TEST_HOOK\\((zebTest[A-Za-z0-9]+), ([0-9]+)," _ "${_line}")
  string(APPEND _hooks "    ${CMAKE_MATCH_1}@${CMAKE_MATCH_2}\n")
endforeach()

set(ZEB_DEF_FILE "${PROJECT_BINARY_DIR}/def/HalvoZEB.def")
set(ZEB_TESTING_DEF_FILE "${PROJECT_BINARY_DIR}/def/HalvoZEB_testing.def")
file(CONFIGURE OUTPUT "${ZEB_DEF_FILE}" CONTENT "LIBRARY HalvoZEB.dll\nEXPORTS\n${_exports}" @ONLY)
file(CONFIGURE OUTPUT "${ZEB_TESTING_DEF_FILE}" CONTENT
     "LIBRARY HalvoZEB_testing.dll\nEXPORTS\n${_exports}${_hooks}" @ONLY)
unset(_text)
unset(_lines)
unset(_exports)
unset(_hooks)
