# Instruction-set flags per tier. Code outside the SSE kernels (the frame, the
# entry functions, tier 0) is built with the base flags. On i686 these are the
# i486 instruction set: classes 0 to 3 include Pentiums and 486s, which have
# neither CMOV nor FCOMI (nor MMX or SSE), and everything that runs before a
# tier is bound must run there too. The SSE tiers only ever run on P6 and
# later processors, so they keep the P6 instructions.
if(ZEB_TARGET_ARCH STREQUAL "x86_64")
  # The x86-64 calling convention itself uses SSE registers; tier 0 keeps its
  # arithmetic on the x87 and is never vectorised.
  set(ZEB_BASE_FLAGS "")
  # (clang keeps scalar float on SSE here; it builds only the fuzzer.)
  set(ZEB_TIER0_FLAGS $<$<CXX_COMPILER_ID:GNU>:-mfpmath=387> -fno-tree-vectorize)
  set(ZEB_TIER4_FLAGS -mno-sse3)
  set(ZEB_TIER5_FLAGS -mno-sse3)
else()
  set(ZEB_BASE_FLAGS -march=i486 -mtune=generic -mno-mmx -mno-sse -mfpmath=387)
  set(ZEB_TIER0_FLAGS "")
  set(ZEB_TIER4_FLAGS -march=i686 -mmmx -msse -mno-sse2)
  set(ZEB_TIER5_FLAGS -march=i686 -mmmx -msse -msse2 -mno-sse3)
endif()

# zeb_sources(<COMMON|TIER0|TIER4|TIER5> files...): adds library sources, each
# compiled with its tier's flags only. Paths are relative to the project root.
set_property(GLOBAL PROPERTY ZEB_LIBRARY_SOURCES "")
function(zeb_sources kind)
  foreach(file IN LISTS ARGN)
    set(path "${PROJECT_SOURCE_DIR}/${file}")
    if(kind STREQUAL "TIER0")
      set_source_files_properties("${path}" PROPERTIES COMPILE_OPTIONS "${ZEB_TIER0_FLAGS}")
    elseif(kind STREQUAL "TIER4")
      set_source_files_properties("${path}" PROPERTIES COMPILE_OPTIONS "${ZEB_TIER4_FLAGS}")
    elseif(kind STREQUAL "TIER5")
      set_source_files_properties("${path}" PROPERTIES COMPILE_OPTIONS "${ZEB_TIER5_FLAGS}")
    elseif(NOT kind STREQUAL "COMMON")
      message(FATAL_ERROR "zeb_sources: unknown kind ${kind}")
    endif()
    set_property(GLOBAL APPEND PROPERTY ZEB_LIBRARY_SOURCES "${path}")
    # (The instruction check reads which objects belong to which tier.)
    set_property(GLOBAL APPEND PROPERTY ZEB_${kind}_SOURCES "${file}")
  endforeach()
endfunction()
