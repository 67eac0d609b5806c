// The SSE tiers' conversion: the MXCSR helpers, the nine kernels and the dispatch among them.
// Tiers 4 and 5 compile this same code (SSE and MMX only, no SSE2 instruction is asked for),
// one copy per tier in the tier's namespace with its own flags; everything here has internal
// linkage so the two copies stay apart.
//
// The kernels convert with the MXCSR rounding mode that the entry selected:
// cvt(x) is cvtss2si for single elements and cvtps2pi two lanes at a time,
// giving 0x80000000 (and the invalid flag) for a NaN or a value outside the
// signed 32-bit range. Results leave through 64-bit non-temporal stores.
#pragma once

#include <string.h>
#include <xmmintrin.h>

#include "align.h"
#include "context.h"
#include "cvrt/kernels.h"

namespace zeb::ZEB_TIER {
namespace {

constexpr uint32_t kMxcsrInvalid = 0x0001;
constexpr int32_t kBelow2p31 = 0x4EFFFFFF;  // 2147483520.0, the largest float below 2^31
constexpr int32_t kBelow2p32 = 0x4F7FFFFF;  // 4294967040.0, the largest float below 2^32
constexpr int32_t kPlusInfinity = 0x7F800000;

// ---- MXCSR -------------------------------------------------------------------------

inline uint32_t cvrtSaveMxcsr() { return _mm_getcsr(); }

// Rounding control from the flag word, all exceptions masked, all exception
// flags cleared (the 32-bit kernels read the invalid flag afterwards);
// denormals-are-zero and flush-to-zero stay as the caller had them.
inline void cvrtSetRounding(int32_t flags) {
    const uint32_t mode = (flags & CVRT_ROUND_NEAREST) ? 0x1F80u
                          : (flags & CVRT_ROUND_ZERO)  ? 0x7F80u
                          : (flags & CVRT_ROUND_DOWN)  ? 0x3F80u
                                                       : 0x5F80u;
    _mm_setcsr((_mm_getcsr() & 0xFFFF9FC0u) | mode);
}

inline void cvrtRestoreMxcsr(uint32_t saved) { _mm_setcsr(saved); }

// ---- Loads and conversions ------------------------------------------------------------

// The source need not be 4-byte aligned: element loads go through memcpy.
inline __m128 loadOne(const float* p) {
    float x;
    memcpy(&x, p, sizeof x);
    return _mm_set_ss(x);
}
inline int32_t loadBits(const float* p) {
    int32_t b;
    memcpy(&b, p, sizeof b);
    return b;
}
// Two source elements' bit patterns in an MMX register.
inline __m64 loadBitPair(const float* p) {
    __m64 b;
    memcpy(&b, p, sizeof b);
    return b;
}

template <bool aligned>
inline __m128 loadFour(const float* p) {
    return aligned ? _mm_load_ps(p) : _mm_loadu_ps(p);
}

inline int32_t cvt(__m128 x) { return _mm_cvtss_si32(x); }

// The eight elements of a block converted in pairs: v[i] holds elements 2i, 2i+1.
inline void convertPairs(__m128 low, __m128 high, __m64 v[4]) {
    v[0] = _mm_cvtps_pi32(low);
    v[1] = _mm_cvtps_pi32(_mm_movehl_ps(low, low));
    v[2] = _mm_cvtps_pi32(high);
    v[3] = _mm_cvtps_pi32(_mm_movehl_ps(high, high));
}

inline void stream(unsigned char* out, __m64 value) {
    _mm_stream_pi(reinterpret_cast<__m64*>(out), value);
}

inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline void storeByte(unsigned char* out, int32_t v) { *out = static_cast<unsigned char>(v); }
inline void storeWord(unsigned char* out, int32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    memcpy(out, &w, 2);
}
inline void storeDword(unsigned char* out, int32_t v) { memcpy(out, &v, 4); }

// The two 32-bit lanes of an MMX value or-ed together.
inline uint32_t foldLanes(__m64 v) {
    return static_cast<uint32_t>(_mm_cvtsi64_si32(v)) |
           static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_unpackhi_pi32(v, v)));
}

// Nonzero when any 16-bit lane of v has a nonzero high byte.
inline uint32_t anyHighByte(__m64 v) { return foldLanes(_mm_srli_pi16(v, 8)); }

// Low 16 bits of four 32-bit lanes, in order, without saturation.
inline __m64 lowWords(__m64 a, __m64 b) {
    return _mm_unpacklo_pi32(_mm_shuffle_pi16(a, _MM_SHUFFLE(3, 1, 2, 0)),
                             _mm_shuffle_pi16(b, _MM_SHUFFLE(3, 1, 2, 0)));
}

// cvt(y) - 32768 packed with signed saturation and bit 15 flipped:
// clamp(cvt(y), 0, 65535) for four lanes.
inline __m64 packUnsigned16(__m64 a, __m64 b) {
    const __m64 bias = _mm_set1_pi32(-32768);
    return _mm_xor_si64(_mm_packs_pi32(_mm_add_pi32(a, bias), _mm_add_pi32(b, bias)),
                        _mm_set1_pi16(static_cast<int16_t>(0x8000)));
}

// The same for one lane: the bias wraps, so the indefinite 0x80000000 ends
// at 65535 as it does in the packed form.
inline int32_t unsigned16(int32_t v) {
    return clampInt(static_cast<int32_t>(static_cast<uint32_t>(v) - 32768u), -32768, 32767) + 32768;
}

// ---- The skeleton -----------------------------------------------------------------------

// Two blocks ahead; a prefetch past the end of the source never faults.
inline void prefetchAhead(const float* src) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(src) + 64), _MM_HINT_T0);
}

// Head up to a 32-byte source boundary (or an address that is below 4 modulo
// 32, for sources that are not 4-byte aligned), 8-element blocks, tail.
template <class Kernel>
inline uint32_t runKernel(Kernel& kernel, const float* src, void* dst, int32_t len) {
    unsigned char* out = static_cast<unsigned char*>(dst);
    while ((reinterpret_cast<uintptr_t>(src) & 0x1C) != 0 && len > 0) {
        kernel.single(src, out);
        ++src;
        out += Kernel::kBytes;
        --len;
    }
    if (aligned16(src)) {
        for (; len >= 8; len -= 8, src += 8, out += 8 * Kernel::kBytes) {
            prefetchAhead(src);
            kernel.template block<true>(src, out);
        }
    } else {
        for (; len >= 8; len -= 8, src += 8, out += 8 * Kernel::kBytes) {
            prefetchAhead(src);
            kernel.template block<false>(src, out);
        }
    }
    for (; len > 0; --len, ++src, out += Kernel::kBytes) kernel.single(src, out);
    _mm_sfence();
    uint32_t found = kernel.detection();
    // The detection word is read out of the MMX registers before the state is
    // emptied: a compiler may sink that read past the emms intrinsic, so the
    // read is pinned and emms issued by two volatile asm statements, which
    // keep their order.
    __asm__ volatile("" : "+r"(found));
    __asm__ volatile("emms" ::: "memory");
    return found;
}

// ---- Plain and checking kernels ---------------------------------------------------------

// Single elements store the low bits of cvt(x); blocks narrow by packs.
template <bool isUnsigned, bool detect>
struct Narrow8 {
    static constexpr int kBytes = 1;
    uint32_t scalarBits = 0;
    __m64 packedBits = _mm_setzero_si64();

    void single(const float* p, unsigned char* out) {
        const int32_t v = cvt(loadOne(p));
        if (detect) scalarBits |= isUnsigned ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) + 128u;
        storeByte(out, v);
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 v[4];
        convertPairs(loadFour<aligned>(p), loadFour<aligned>(p + 4), v);
        const __m64 w0 = _mm_packs_pi32(v[0], v[1]);
        const __m64 w1 = _mm_packs_pi32(v[2], v[3]);
        if (detect) {
            if (isUnsigned) {
                packedBits = _mm_or_si64(packedBits, _mm_or_si64(w0, w1));
            } else {
                const __m64 bias = _mm_set1_pi16(128);
                packedBits = _mm_or_si64(packedBits, _mm_or_si64(_mm_adds_pi16(w0, bias),
                                                                 _mm_adds_pi16(w1, bias)));
            }
        }
        stream(out, isUnsigned ? _mm_packs_pu16(w0, w1) : _mm_packs_pi16(w0, w1));
    }
    uint32_t detection() const {
        return detect ? (scalarBits & 0xFFFFFF00u) | anyHighByte(packedBits) : 0;
    }
};

template <bool isUnsigned, bool detect>
struct Narrow16 {
    static constexpr int kBytes = 2;
    uint32_t scalarBits = 0;
    __m64 packedBits = _mm_setzero_si64();

    void single(const float* p, unsigned char* out) {
        const int32_t v = cvt(loadOne(p));
        if (detect) scalarBits |= isUnsigned ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) + 0x8000u;
        storeWord(out, v);
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 v[4];
        convertPairs(loadFour<aligned>(p), loadFour<aligned>(p + 4), v);
        if (detect) {
            __m64 all = _mm_or_si64(_mm_or_si64(v[0], v[1]), _mm_or_si64(v[2], v[3]));
            if (!isUnsigned) {
                const __m64 bias = _mm_set1_pi32(0x8000);
                all = _mm_or_si64(
                    _mm_or_si64(_mm_add_pi32(v[0], bias), _mm_add_pi32(v[1], bias)),
                    _mm_or_si64(_mm_add_pi32(v[2], bias), _mm_add_pi32(v[3], bias)));
            }
            packedBits = _mm_or_si64(packedBits, all);
        }
        if (isUnsigned) {
            stream(out, lowWords(v[0], v[1]));
            stream(out + 8, lowWords(v[2], v[3]));
        } else {
            stream(out, _mm_packs_pi32(v[0], v[1]));
            stream(out + 8, _mm_packs_pi32(v[2], v[3]));
        }
    }
    uint32_t detection() const {
        return detect ? (scalarBits | foldLanes(packedBits)) & 0xFFFF0000u : 0;
    }
};

// Signed 32-bit: the converted value itself; an invalid conversion is the
// only way out of range.
template <bool detect>
struct Signed32 {
    static constexpr int kBytes = 4;
    void single(const float* p, unsigned char* out) { storeDword(out, cvt(loadOne(p))); }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 v[4];
        convertPairs(loadFour<aligned>(p), loadFour<aligned>(p + 4), v);
        for (int i = 0; i < 4; ++i) stream(out + 8 * i, v[i]);
    }
    uint32_t detection() const { return detect ? _mm_getcsr() & kMxcsrInvalid : 0; }
};

// Unsigned 32-bit: x >= 2^31 is converted as x - 2^31 (exact, and an integer,
// so the rounding mode cannot matter) and the top bit put back. The offset
// test is the ordered comparison, false for a NaN; on the integer side it
// reads the bit pattern.
inline __m128 offsetOf(__m128 x) {
    const __m128 two31 = _mm_set1_ps(2147483648.0f);
    return _mm_and_ps(_mm_cmpge_ps(x, two31), two31);
}
inline bool hasOffset(int32_t b) { return b > kBelow2p31 && b <= kPlusInfinity; }
inline __m64 offsetMask(__m64 b) {
    return _mm_andnot_si64(_mm_cmpgt_pi32(b, _mm_set1_pi32(kPlusInfinity)),
                           _mm_cmpgt_pi32(b, _mm_set1_pi32(kBelow2p31)));
}
inline int32_t offsetConvert(__m128 x) {
    const __m128 two31 = _mm_set1_ps(2147483648.0f);
    return cvt(_mm_sub_ss(x, _mm_and_ps(_mm_cmpge_ss(x, two31), two31)));
}
inline void offsetConvertPairs(__m128 low, __m128 high, __m64 u[4]) {
    convertPairs(_mm_sub_ps(low, offsetOf(low)), _mm_sub_ps(high, offsetOf(high)), u);
}

// The plain kernel adds the top bit back, the checking kernel ors it in; the
// two differ only for elements that are out of range anyway.
template <bool detect>
struct Unsigned32 {
    static constexpr int kBytes = 4;
    uint32_t scalarBits = 0;
    __m64 packedBits = _mm_setzero_si64();

    void single(const float* p, unsigned char* out) {
        const int32_t u = offsetConvert(loadOne(p));
        const uint32_t top = hasOffset(loadBits(p)) ? 0x80000000u : 0u;
        if (detect) scalarBits |= static_cast<uint32_t>(u);
        storeDword(out, static_cast<int32_t>(detect ? static_cast<uint32_t>(u) | top
                                                    : static_cast<uint32_t>(u) + top));
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        const __m128 low = loadFour<aligned>(p), high = loadFour<aligned>(p + 4);
        __m64 u[4];
        const __m128 two31 = _mm_set1_ps(2147483648.0f);
        if (!detect && aligned &&
            _mm_movemask_ps(_mm_or_ps(_mm_cmpge_ps(low, two31), _mm_cmpge_ps(high, two31))) == 0) {
            // No element needs the offset: the signed conversion is the result.
            convertPairs(low, high, u);
            for (int i = 0; i < 4; ++i) stream(out + 8 * i, u[i]);
            return;
        }
        offsetConvertPairs(low, high, u);
        const __m64 top = _mm_set1_pi32(static_cast<int32_t>(0x80000000u));
        for (int i = 0; i < 4; ++i) {
            const __m64 offset = _mm_and_si64(offsetMask(loadBitPair(p + 2 * i)), top);
            if (detect) packedBits = _mm_or_si64(packedBits, u[i]);
            stream(out + 8 * i, detect ? _mm_or_si64(u[i], offset) : _mm_add_pi32(u[i], offset));
        }
    }
    uint32_t detection() const {
        if (!detect) return 0;
        return ((scalarBits | foldLanes(packedBits)) & 0x80000000u) |
               (_mm_getcsr() & kMxcsrInvalid);
    }
};

// ---- Saturating kernels ------------------------------------------------------------------
// Without reports the element is clamped before conversion. With reports the
// clamp bound lies one unit outside the range (128, 256, 32768, -1), so an
// out-of-range value stays out of range after clamping and is still flagged,
// while a value between MAX and MAX + 1 (or between -1 and 0) keeps its own
// rounding; pack saturation or the integer indefinite covers the other side.
// A NaN meets the bound as the first operand and so becomes the bound.

template <bool isUnsigned>
struct Saturate8 {
    static constexpr int kBytes = 1;
    void single(const float* p, unsigned char* out) {
        const __m128 lo = _mm_set_ss(isUnsigned ? 0.0f : -128.0f);
        const __m128 hi = _mm_set_ss(isUnsigned ? 255.0f : 127.0f);
        storeByte(out, cvt(_mm_min_ss(_mm_max_ss(loadOne(p), lo), hi)));
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        const __m128 hi = _mm_set1_ps(isUnsigned ? 255.0f : 127.0f);
        __m64 v[4];
        convertPairs(_mm_min_ps(loadFour<aligned>(p), hi), _mm_min_ps(loadFour<aligned>(p + 4), hi), v);
        const __m64 w0 = _mm_packs_pi32(v[0], v[1]), w1 = _mm_packs_pi32(v[2], v[3]);
        stream(out, isUnsigned ? _mm_packs_pu16(w0, w1) : _mm_packs_pi16(w0, w1));
    }
    uint32_t detection() const { return 0; }
};

template <bool isUnsigned>
struct Saturate8Report {
    static constexpr int kBytes = 1;
    uint32_t scalarBits = 0;
    __m64 packedBits = _mm_setzero_si64();

    void single(const float* p, unsigned char* out) {
        const int32_t w = clampInt(cvt(_mm_min_ss(loadOne(p), _mm_set_ss(isUnsigned ? 256.0f : 128.0f))),
                                   -32768, 32767);
        scalarBits |= isUnsigned ? static_cast<uint32_t>(w) : static_cast<uint32_t>(w) + 128u;
        storeByte(out, isUnsigned ? clampInt(w, 0, 255) : clampInt(w, -128, 127));
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        const __m128 hi = _mm_set1_ps(isUnsigned ? 256.0f : 128.0f);
        __m64 v[4];
        convertPairs(_mm_min_ps(loadFour<aligned>(p), hi), _mm_min_ps(loadFour<aligned>(p + 4), hi), v);
        const __m64 w0 = _mm_packs_pi32(v[0], v[1]), w1 = _mm_packs_pi32(v[2], v[3]);
        if (isUnsigned) {
            packedBits = _mm_or_si64(packedBits, _mm_or_si64(w0, w1));
            stream(out, _mm_packs_pu16(w0, w1));
        } else {
            const __m64 bias = _mm_set1_pi16(128);
            packedBits = _mm_or_si64(packedBits, _mm_or_si64(_mm_adds_pi16(w0, bias),
                                                             _mm_adds_pi16(w1, bias)));
            stream(out, _mm_packs_pi16(w0, w1));
        }
    }
    uint32_t detection() const { return (scalarBits & 0xFFFFFF00u) | anyHighByte(packedBits); }
};

template <bool isUnsigned>
struct Saturate16 {
    static constexpr int kBytes = 2;
    void single(const float* p, unsigned char* out) {
        const __m128 lo = _mm_set_ss(isUnsigned ? 0.0f : -32768.0f);
        const __m128 hi = _mm_set_ss(isUnsigned ? 65535.0f : 32767.0f);
        storeWord(out, cvt(_mm_min_ss(_mm_max_ss(loadOne(p), lo), hi)));
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 v[4];
        if (isUnsigned) {
            const __m128 zero = _mm_setzero_ps();
            convertPairs(_mm_max_ps(loadFour<aligned>(p), zero),
                         _mm_max_ps(loadFour<aligned>(p + 4), zero), v);
            stream(out, packUnsigned16(v[0], v[1]));
            stream(out + 8, packUnsigned16(v[2], v[3]));
        } else {
            const __m128 hi = _mm_set1_ps(32767.0f);
            convertPairs(_mm_min_ps(loadFour<aligned>(p), hi), _mm_min_ps(loadFour<aligned>(p + 4), hi), v);
            stream(out, _mm_packs_pi32(v[0], v[1]));
            stream(out + 8, _mm_packs_pi32(v[2], v[3]));
        }
    }
    uint32_t detection() const { return 0; }
};

template <bool isUnsigned>
struct Saturate16Report {
    static constexpr int kBytes = 2;
    uint32_t scalarBits = 0;
    __m64 packedBits = _mm_setzero_si64();

    static __m128 bound(__m128 x) {
        return isUnsigned ? _mm_max_ps(x, _mm_set1_ps(-1.0f)) : _mm_min_ps(x, _mm_set1_ps(32768.0f));
    }
    void single(const float* p, unsigned char* out) {
        const int32_t v = cvt(bound(loadOne(p)));
        scalarBits |= isUnsigned ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v) + 0x8000u;
        storeWord(out, isUnsigned ? unsigned16(v) : clampInt(v, -32768, 32767));
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 v[4];
        convertPairs(bound(loadFour<aligned>(p)), bound(loadFour<aligned>(p + 4)), v);
        if (isUnsigned) {
            packedBits = _mm_or_si64(packedBits, _mm_or_si64(_mm_or_si64(v[0], v[1]),
                                                             _mm_or_si64(v[2], v[3])));
            stream(out, packUnsigned16(v[0], v[1]));
            stream(out + 8, packUnsigned16(v[2], v[3]));
        } else {
            const __m64 bias = _mm_set1_pi32(0x8000);
            packedBits = _mm_or_si64(
                packedBits,
                _mm_or_si64(_mm_or_si64(_mm_add_pi32(v[0], bias), _mm_add_pi32(v[1], bias)),
                            _mm_or_si64(_mm_add_pi32(v[2], bias), _mm_add_pi32(v[3], bias))));
            stream(out, _mm_packs_pi32(v[0], v[1]));
            stream(out + 8, _mm_packs_pi32(v[2], v[3]));
        }
    }
    uint32_t detection() const { return (scalarBits | foldLanes(packedBits)) & 0xFFFF0000u; }
};

// Signed 32-bit: cvt gives MIN for everything out of range, so the elements
// whose pattern lies above that of 2^31 - 128 (x >= 2^31, +inf, a NaN with
// the sign clear) are flipped to MAX.
struct Saturate32Signed {
    static constexpr int kBytes = 4;
    void single(const float* p, unsigned char* out) {
        const int32_t flip = loadBits(p) > kBelow2p31 ? -1 : 0;
        storeDword(out, cvt(loadOne(p)) ^ flip);
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 v[4];
        convertPairs(loadFour<aligned>(p), loadFour<aligned>(p + 4), v);
        const __m64 limit = _mm_set1_pi32(kBelow2p31);
        for (int i = 0; i < 4; ++i)
            stream(out + 8 * i, _mm_xor_si64(v[i], _mm_cmpgt_pi32(loadBitPair(p + 2 * i), limit)));
    }
    uint32_t detection() const { return _mm_getcsr() & kMxcsrInvalid; }
};

// Unsigned 32-bit: (all ones from 2^32 up) | (top bit from 2^31 up) | max(u, 0);
// a negative u is exactly an out-of-range element.
struct Saturate32Unsigned {
    static constexpr int kBytes = 4;
    uint32_t scalarBits = 0;
    __m64 packedBits = _mm_setzero_si64();

    void single(const float* p, unsigned char* out) {
        const int32_t b = loadBits(p);
        const int32_t u = offsetConvert(loadOne(p));
        scalarBits |= static_cast<uint32_t>(u);
        const uint32_t high = (b > kBelow2p32 ? 0xFFFFFFFFu : 0u) | (b > kBelow2p31 ? 0x80000000u : 0u);
        storeDword(out, static_cast<int32_t>(high | static_cast<uint32_t>(u < 0 ? 0 : u)));
    }
    template <bool aligned>
    void block(const float* p, unsigned char* out) {
        __m64 u[4];
        offsetConvertPairs(loadFour<aligned>(p), loadFour<aligned>(p + 4), u);
        const __m64 above2p32 = _mm_set1_pi32(kBelow2p32), above2p31 = _mm_set1_pi32(kBelow2p31);
        const __m64 top = _mm_set1_pi32(static_cast<int32_t>(0x80000000u));
        for (int i = 0; i < 4; ++i) {
            const __m64 b = loadBitPair(p + 2 * i);
            const __m64 high = _mm_or_si64(_mm_cmpgt_pi32(b, above2p32),
                                           _mm_and_si64(_mm_cmpgt_pi32(b, above2p31), top));
            packedBits = _mm_or_si64(packedBits, u[i]);
            stream(out + 8 * i, _mm_or_si64(high, _mm_andnot_si64(_mm_srai_pi32(u[i], 31), u[i])));
        }
    }
    uint32_t detection() const { return (scalarBits | foldLanes(packedBits)) & 0x80000000u; }
};

template <class Kernel>
inline uint32_t run(const float* src, void* dst, int32_t len) {
    Kernel kernel;
    return runKernel(kernel, src, dst, len);
}

// ---- The nine kernels: (src, dst, len >= 1, flags) -> detection word -------------------

__attribute__((noinline)) uint32_t cvrtPlain8(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Narrow8<true, false>>(src, dst, len)
                                   : run<Narrow8<false, false>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtPlain16(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Narrow16<true, false>>(src, dst, len)
                                   : run<Narrow16<false, false>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtPlain32(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Unsigned32<false>>(src, dst, len)
                                   : run<Signed32<false>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtCheck8(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Narrow8<true, true>>(src, dst, len)
                                   : run<Narrow8<false, true>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtCheck16(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Narrow16<true, true>>(src, dst, len)
                                   : run<Narrow16<false, true>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtCheck32(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Unsigned32<true>>(src, dst, len)
                                   : run<Signed32<true>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtSat8(const float* src, void* dst, int32_t len, int32_t flags) {
    const bool isUnsigned = (flags & CVRT_UNSIGNED) != 0;
    if (flags & CVRT_REPORT_OVERFLOW)
        return isUnsigned ? run<Saturate8Report<true>>(src, dst, len)
                          : run<Saturate8Report<false>>(src, dst, len);
    return isUnsigned ? run<Saturate8<true>>(src, dst, len) : run<Saturate8<false>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtSat16(const float* src, void* dst, int32_t len, int32_t flags) {
    const bool isUnsigned = (flags & CVRT_UNSIGNED) != 0;
    if (flags & CVRT_REPORT_OVERFLOW)
        return isUnsigned ? run<Saturate16Report<true>>(src, dst, len)
                          : run<Saturate16Report<false>>(src, dst, len);
    return isUnsigned ? run<Saturate16<true>>(src, dst, len) : run<Saturate16<false>>(src, dst, len);
}
__attribute__((noinline)) uint32_t cvrtSat32(const float* src, void* dst, int32_t len, int32_t flags) {
    return (flags & CVRT_UNSIGNED) ? run<Saturate32Unsigned>(src, dst, len)
                                   : run<Saturate32Signed>(src, dst, len);
}

// ---- The conversion of a checked call -----------------------------------------------------

inline void sseFloatToInt(const float* src, void* dst, int32_t len, int32_t intBits,
                          int32_t flags) {
    const uint32_t saved = cvrtSaveMxcsr();
    cvrtSetRounding(flags);
    typedef uint32_t (*Kernel)(const float*, void*, int32_t, int32_t);
    static const Kernel plain[3] = {cvrtPlain8, cvrtPlain16, cvrtPlain32};
    static const Kernel check[3] = {cvrtCheck8, cvrtCheck16, cvrtCheck32};
    static const Kernel saturate[3] = {cvrtSat8, cvrtSat16, cvrtSat32};
    const int width = intBits == 8 ? 0 : intBits == 16 ? 1 : 2;
    const Kernel kernel = (flags & CVRT_SATURATE)          ? saturate[width]
                          : (flags & CVRT_REPORT_OVERFLOW) ? check[width]
                                                           : plain[width];
    const uint32_t found = kernel(src, dst, len, flags);
    if ((flags & CVRT_REPORT_OVERFLOW) && found != 0)
        ZEB_REPORT(StatusBadArgument, kCvrtFuncName, kCvrtExceedsText, kCvrtSourceUnit);
    cvrtRestoreMxcsr(saved);
}

}  // namespace
}  // namespace zeb::ZEB_TIER
