// The tier-0 zebcFft: the shared entry with the x87 kernels.
#include "fft/entry.h"
#include "fft/fft_internal.h"
#include "fft/kernels_tier0.h"

namespace zeb::fft {

const FftTier kTier0Fft = {
    &kTier0Tables,
    tier0::naturalOutputDriver,
    tier0::bitRevOutputDriver,
    bitRevPermuteTier0,
    false,
    zeb::tier0::zebsbMpy1,
};

}  // namespace zeb::fft

namespace zeb::tier0 {

void ZEB_CALL zebcFft(FloatComplex* samps, int32_t order, int32_t flags) {
    fft::runFft(fft::kTier0Fft, samps, order, flags);
}

}  // namespace zeb::tier0
