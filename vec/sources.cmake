zeb_sources(COMMON vec/zebvec.cpp)
zeb_sources(TIER0 vec/vec_tier0.cpp)
zeb_sources(TIER4 vec/vec_tier4.cpp)
zeb_sources(TIER5 vec/vec_tier5.cpp)
