zeb_sources(TIER0 fft/pending_tier0.cpp)
