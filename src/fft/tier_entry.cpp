// zebcFft, compiled once per tier: the shared entry with the tier's kernels.
#include "fft/entry.h"
#include "fft/kernels.h"

namespace zeb::ZEB_TIER {

void ZEB_CALL zebcFft(FloatComplex* samps, int32_t order, int32_t flags) {
    fft::runFft(kFft, samps, order, flags);
}

}  // namespace zeb::ZEB_TIER
