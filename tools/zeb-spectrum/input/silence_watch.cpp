#include "silence_watch.h"

#include <string.h>

int64_t SilenceWatch::read(float* const* dst, int64_t frames) {
    const int64_t got = source_->read(dst, frames);
    if (!allZero_ || got <= 0) return got;
    for (int o = 0; o < source_->outputs() && allZero_; ++o) {
        // Both zeros, and nothing else, have no bits but the sign's.
        uint32_t any = 0;
        for (int64_t i = 0; i < got; ++i) {
            uint32_t bits;
            memcpy(&bits, dst[o] + i, sizeof bits);
            any |= bits & 0x7FFFFFFFu;
        }
        allZero_ = any == 0;
    }
    return got;
}
