zeb_sources(TIER0 spectrum/pending_tier0.cpp)
