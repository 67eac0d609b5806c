// zebcFft of tiers 4 and 5: the shared entry flow with the SSE kernels.
// These tiers have no bit-reversed-output kernel: FFT_OUT_BITREV permutes
// the natural result again.
#include "fft/entry.h"
#include "fft/fft_internal.h"
#include "fft/simd_fft.h"

namespace zeb {

namespace tier4 {

const fft::FftTier kFft = {&fft::kTier4Tables, fftDriver, nullptr, fftBitRevPermute, true,
                           tier4::zebsbMpy1};

void ZEB_CALL zebcFft(FloatComplex* samps, int32_t order, int32_t flags) {
    fft::runFft(kFft, samps, order, flags);
}

}  // namespace tier4

namespace tier5 {

const fft::FftTier kFft = {&fft::kTier5Tables, fftDriver, nullptr, fftBitRevPermute, true,
                           tier5::zebsbMpy1};

void ZEB_CALL zebcFft(FloatComplex* samps, int32_t order, int32_t flags) {
    fft::runFft(kFft, samps, order, flags);
}

}  // namespace tier5

}  // namespace zeb
