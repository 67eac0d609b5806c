zeb_sources(COMMON cvrt/cvrt_entry.cpp)
zeb_sources(TIER0 cvrt/cvrt_tier0.cpp)
zeb_sources(TIER4 cvrt/cvrt_tier4.cpp)
zeb_sources(TIER5 cvrt/cvrt_tier5.cpp)
