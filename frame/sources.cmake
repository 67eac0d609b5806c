zeb_sources(COMMON
  frame/context.cpp
  frame/cpuid.cpp
  frame/dispatch.cpp
  frame/entry.cpp
  frame/memory.cpp
  frame/stubs.cpp
  frame/version.cpp)
zeb_sources(TIER0 frame/memory_tier0.cpp)
zeb_sources(TIER4 frame/memory_tier4.cpp)
if(WIN32)
  zeb_sources(COMMON frame/entry_windows.cpp frame/platform_windows.cpp)
else()
  zeb_sources(COMMON frame/entry_posix.cpp frame/platform_posix.cpp)
endif()
