zeb_sources(COMMON spectrum/zebcvrts.cpp spectrum/zebwin.cpp)
zeb_sources(TIER0 spectrum/spectrum_tier0.cpp)
zeb_sources(TIER4 spectrum/spectrum_tier4.cpp)
zeb_sources(TIER5 spectrum/spectrum_tier5.cpp)
