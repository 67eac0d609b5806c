// Tier 5's wide FFT kernels (AVX2 objects): the SSE2 kernels' method, whose
// radix-4 stages run two table groups per step in 256-bit registers
// (fft/sse.h, radix4x2); every other step is the same code, VEX-encoded.
#include "fft/tier5_traits.h"
#include "wide.h"

namespace zeb::tier5::avx2 {

using Traits = Tier5;
constexpr const fft::TierTables* kTables = &fft::kTier5Tables;
#include "fft/sse_tier.inc"

}  // namespace zeb::tier5::avx2
