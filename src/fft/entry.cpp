// The zebcFft entry shared by every tier (source unit "zebffts").
#include "fft/entry.h"

#include <stdint.h>

#include "context.h"
#include "fft/fft_internal.h"

namespace zeb::fft {

namespace {

// Runs one in-place FFT call for whichever tier it is handed, with tables cached per thread.
// Control falls through a fixed sequence in which an early return ends the call: release, order
// range, tables and work buffer, init-only exit, sample and flag checks, transform, inverse
// scaling. The choice between the split and plain table families is made once at the top and must
// stay the same for release, lookup, sub-table and driver, since each driver expects its own table
// layout.
constexpr const char* kFunc = "zebcFft";
constexpr const char* kUnit = "zebffts";
// Scaling calls take at most this many elements (twice as many floats), so
// that the 2n floats of the largest orders never pass a 32-bit count.
constexpr intptr_t kScalePiece = static_cast<intptr_t>(1) << 29;

// Borrowed pointers into the thread's cache, not owned here; a null member means that table could
// not be obtained.
struct Tables {
    FloatComplex* twiddle;
    int32_t* bitRev;
};

Tables obtainTables(ThreadContext* context, const FftTier& tier, bool splitFamily, int32_t order) {
    Tables t;
    t.twiddle = splitFamily ? findOrBuildSplitTwiddle(context, order)
                            : findOrBuildTwiddle(context, *tier.tables, order);
    t.bitRev = findOrBuildBitRev(context, order);
    return t;
}

}  // namespace

void runFft(const FftTier& tier, FloatComplex* samps, int32_t order, int32_t flags) {
    ThreadContext* context = getThreadContext();
    // Only tier 0 has a path of its own (and its own tables) for bit-reversed output.
    const bool splitFamily =
        tier.bitRevOutputDriver != nullptr && (flags & FFT_OUT_BITREV) && !(flags & FFT_IN_BITREV);

    // Release wins over every other flag: nothing is transformed, and samps is not looked at.
    if (flags & FFT_RELEASE) {
        if (splitFamily)
            releaseSplitFamily(context, order);
        else
            releaseTwiddleFamily(context, *tier.tables, order);
        releaseBitRev(context, order);
        releaseWorkBuffer(context, kFftWorkBufferSlot);
        return;
    }

    if (order < 0) {
        ZEB_REPORT(StatusBadArgument, kFunc, "order<0", kUnit);
        return;
    }
    if (order > kMaxOrder) {
        ZEB_REPORT(StatusBadArgument, kFunc, "order>31", kUnit);
        return;
    }

    Tables tables = obtainTables(context, tier, splitFamily, order);
    if (tables.twiddle == nullptr || tables.bitRev == nullptr) {
        // Frees the cached tables of all orders to make room, which also invalidates a pointer the
        // first attempt did obtain, so both are fetched again.
        releaseAllTables(context);
        tables = obtainTables(context, tier, splitFamily, order);
        if (tables.twiddle == nullptr || tables.bitRev == nullptr) {
            ZEB_REPORT(StatusNoMemory, kFunc, "No working Twd memory", kUnit);
            return;
        }
    }
    // Only the null check matters here; the buffer stays in its context slot, and the driver
    // receives the context.
    if (tier.usesWorkBuffer &&
        getWorkBuffer(context, kFftWorkBufferElements, kFftWorkBufferSlot) == nullptr) {
        ZEB_REPORT(StatusNoMemory, kFunc, "No working Twd memory", kUnit);
        return;
    }

    // Leaves before the sample and direction checks, so a warm-up call may pass null samps and no
    // direction.
    if (flags & FFT_INIT) return;

    if (samps == nullptr) {
        ZEB_REPORT(StatusBadArgument, kFunc, "samps==0", kUnit);
        return;
    }
    if ((flags & FFT_FORWARD) && (flags & FFT_INVERSE)) {
        ZEB_REPORT(StatusBadArgument, kFunc, "(flags & 1) && (flags & 2)", kUnit);
        return;
    }
    if ((flags & FFT_FORWARD) == 0 && (flags & FFT_INVERSE) == 0) {
        ZEB_REPORT(StatusBadArgument, kFunc, "(flags & 1)==0 && (flags & 2)==0", kUnit);
        return;
    }
    if ((flags & FFT_IN_BITREV) && (flags & FFT_OUT_BITREV)) {
        ZEB_REPORT(StatusBadArgument, kFunc, "(flags & 64) && (flags & 128)", kUnit);
        return;
    }
    if ((flags & FFT_IN_BITREV) && (flags & FFT_NATURAL_ORDER)) {
        ZEB_REPORT(StatusBadArgument, kFunc, "(flags & 64) && (flags & 32)", kUnit);
        return;
    }
    if ((flags & FFT_NATURAL_ORDER) && (flags & FFT_OUT_BITREV)) {
        ZEB_REPORT(StatusBadArgument, kFunc, "(flags & 32) && (flags & 128)", kUnit);
        return;
    }

    // One point is its own transform and 1/n is 1, so the samples stay as they are.
    if (order == 0) return;

    const intptr_t n = fftLength(order);
    const bool forward = (flags & FFT_FORWARD) != 0;
    const int32_t limit = splitFamily ? kSplitDirectLimit : tier.tables->directLimit;
    const FloatComplex* subTable = tables.twiddle;
    // With limit 10 and order 12, tables.twiddle is the large table of order 12 and subTable the
    // order-10 one, which the lookup above has already built.
    if (order > limit)
        subTable = static_cast<const FloatComplex*>(splitFamily ? context->splitTwiddleTables[limit]
                                                                : context->twiddleTables[limit]);

    if (flags & FFT_IN_BITREV) {
        tier.driver(samps, n, forward, tables.twiddle, subTable, context);
    } else if (flags & FFT_OUT_BITREV) {
        if (splitFamily) {
            tier.bitRevOutputDriver(samps, n, forward, tables.twiddle, subTable, context);
        } else {
            // The driver wants bit-reversed input and yields natural order; the second pass puts
            // that result into bit-reversed order.
            tier.permute(samps, n, tables.bitRev);
            tier.driver(samps, n, forward, tables.twiddle, subTable, context);
            tier.permute(samps, n, tables.bitRev);
        }
    } else {
        tier.permute(samps, n, tables.bitRev);
        tier.driver(samps, n, forward, tables.twiddle, subTable, context);
    }

    if ((flags & FFT_INVERSE) && !(flags & FFT_NO_SCALE)) scaleByInverseLength(tier, samps, n);
}

void scaleByInverseLength(const FftTier& tier, FloatComplex* samps, intptr_t n) {
    // n is a power of two, so the float holds 1/n exactly.
    const float scale = static_cast<float>(1.0 / static_cast<double>(n));
    // Counted in elements: 2n floats need not fit pointer width.
    FloatComplex* values = samps;
    for (intptr_t left = n; left > 0;) {
        const intptr_t piece = left < kScalePiece ? left : kScalePiece;
        // At most 2 * 2^29 = 2^30 floats, which fits int32_t; n = 2^31 takes four pieces.
        tier.scale(scale, reinterpret_cast<float*>(values), static_cast<int32_t>(2 * piece));
        values += piece;
        left -= piece;
    }
}

}  // namespace zeb::fft
