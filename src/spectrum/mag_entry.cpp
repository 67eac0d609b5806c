// zebcbMag, compiled once per tier: the argument checks, the split into
// 128-sample blocks and the direct loop; the tiers differ only in the two
// block stages.
#include "context.h"
#include "spectrum/kernels.h"
#include "spectrum/x87.h"
#include "units.h"

namespace zeb {

namespace {

constexpr const char* kUnit = units::kCvrt;

using PowerSpectrStage = void(ZEB_CALL*)(const FloatComplex*, float*, int32_t);
using SqrtStage = void(ZEB_CALL*)(const float*, float*, int32_t);

// Squares, sum and root stay in x87 registers; the only rounding to single
// precision is the store. Output k lies at or below the bytes of sample k,
// which is read first, so the magnitudes may overwrite the source.
void magnitudeDirect(const FloatComplex* src, float* mag, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const long double re = src[k].re;
        const long double im = src[k].im;
        mag[k] = static_cast<float>(x87Sqrt(im * im + re * re));
    }
}

void magnitude(const FloatComplex* src, float* mag, int32_t length, PowerSpectrStage powerSpectr,
               SqrtStage sqrt2) {
    if (length <= 0) {
        ZEB_REPORT(StatusBadArgument, "zebcbMag", "length<=0", kUnit);
        return;
    }
    if (mag == nullptr) {
        ZEB_REPORT(StatusBadArgument, "zebcbMag", "mag==0", kUnit);
        return;
    }
    if (src == nullptr) {
        ZEB_REPORT(StatusBadArgument, "zebcbMag", "src==0", kUnit);
        return;
    }
    if (length <= kMagBlock) {
        magnitudeDirect(src, mag, length);
        return;
    }
    // Block b of the destination ends at byte 512(b+1), below the start of
    // source block b+1, so in-place calls read every sample before its bytes
    // are overwritten.
    // The SSE root stage groups lanes from the source's 32-byte phase (bit 4
    // decides whether four elements go first), and a group with one zero,
    // subnormal, infinite or NaN square takes the exact root for all its
    // lanes. At 32 bytes the scratch block's phase is fixed, so the groups,
    // and with them the bits, follow the destination alone, wherever the
    // caller's stack happens to lie.
    alignas(kMagScratchAlignment) float scratch[kMagBlock];
    const int32_t blocks = length / kMagBlock;
    for (int32_t b = 0; b < blocks; ++b) {
        powerSpectr(src, scratch, kMagBlock);
        sqrt2(scratch, mag, kMagBlock);
        src += kMagBlock;
        mag += kMagBlock;
    }
    magnitudeDirect(src, mag, length % kMagBlock);
}

}  // namespace

namespace ZEB_TIER {
void ZEB_CALL zebcbMag(const FloatComplex* src, float* mag, int32_t length) {
    magnitude(src, mag, length, zebcbPowerSpectr, zebsbSqrt2);
}
}  // namespace ZEB_TIER

}  // namespace zeb
