zeb_sources(COMMON elem/zeblg.cpp elem/zeblnexp.cpp)
zeb_sources(TIER0 elem/elem_tier0.cpp)
zeb_sources(TIER4 elem/elem_tier4.cpp)
zeb_sources(TIER5 elem/elem_tier5.cpp)
