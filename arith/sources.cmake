zeb_sources(COMMON arith/zebarith.cpp)
zeb_sources(TIER0 arith/arith_tier0.cpp)
zeb_sources(TIER4 arith/arith_tier4.cpp)
zeb_sources(TIER5 arith/arith_tier5.cpp)
