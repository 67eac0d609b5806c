zeb_sources(COMMON
  frame/context.cpp
  frame/cpuid.cpp
  frame/dispatch.cpp
  frame/export_checks.cpp
  frame/attach.cpp
  frame/memory.cpp
  frame/stderr_report.cpp
  frame/stubs.cpp
  frame/version.cpp
  frame/wide.cpp)
# Tiers 4 and 5 share the tier-4 copy of the allocators.
zeb_tier_sources(KERNEL TIERS 0 4 FILES frame/allocators.cpp)
if(WIN32)
  zeb_sources(COMMON frame/attach_windows.cpp frame/platform_windows.cpp)
else()
  zeb_sources(COMMON frame/attach_posix.cpp frame/platform_posix.cpp)
endif()
