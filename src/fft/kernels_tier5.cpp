// Tier-5 FFT kernels with SSE2 (the traits are fft/tier5_traits.h). They sit
// in zeb::tier5::sse2 beside the wide ones (kernels_tier5_avx2.cpp); tier 5's
// own kernel names and its description call through the set bound at load
// (frame/wide.h).
#include "fft/tier5_traits.h"
#include "wide.h"

namespace zeb::tier5::sse2 {

using Traits = Tier5;
constexpr const fft::TierTables* kTables = &fft::kTier5Tables;
#include "fft/sse_tier.inc"

}  // namespace zeb::tier5::sse2

namespace zeb::tier5 {

// No bit-reversed-output kernel: FFT_OUT_BITREV permutes the natural result
// again.
const fft::FftTier kFft = {&fft::kTier5Tables, fftDriver, nullptr, fftBitRevPermute, true, zebsbMpy1};

}  // namespace zeb::tier5
