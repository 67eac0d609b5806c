// Tier 5's FFT traits, shared by its SSE2 kernel source and its wide one.
// Unaligned pairs come in as two 64-bit loads joined in one register; the
// last pass unpacks the parts and stores 16 bytes in place or 8 bytes into
// an unaligned caller's buffer. No prefetching. Internal linkage: each
// source compiles its own copy with its own flags.
#pragma once

#include <emmintrin.h>

#include "fft/kernels.h"
#include "fft/sse.h"

namespace zeb::tier5 {

namespace {

struct CombineNoPrefetch {
    void operator()(const FloatComplex*, const FloatComplex*, const FloatComplex*) const {}
};

struct Tier5 {
    static constexpr intptr_t kMaxKernel = kFftMaxKernel;
    static constexpr intptr_t kBlockLength = kFftBlockLength;
    using Prefetch = CombineNoPrefetch;

    static __m128 loadPair(const FloatComplex* a, const FloatComplex* b) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b));
        return _mm_castsi128_ps(_mm_unpacklo_epi64(lo, hi));
    }

    static void storeGroupInPlace(float* group) {
        const __m128 re = _mm_load_ps(group);
        const __m128 im = _mm_load_ps(group + 4);
        _mm_store_ps(group, _mm_unpacklo_ps(re, im));
        _mm_store_ps(group + 4, _mm_unpackhi_ps(re, im));
    }

    static void storeGroupTo(const float* group, FloatComplex* out) {
        const __m128 re = _mm_load_ps(group);
        const __m128 im = _mm_load_ps(group + 4);
        const __m128d lo = _mm_castps_pd(_mm_unpacklo_ps(re, im));
        const __m128d hi = _mm_castps_pd(_mm_unpackhi_ps(re, im));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castpd_si128(lo));
        // The caller's buffer is only 4-byte aligned: movhps has no alignment
        // rule and, unlike a double store, no alignment requirement in C++.
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + 1), _mm_castpd_ps(lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2), _mm_castpd_si128(hi));
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3), _mm_castpd_ps(hi));
    }

    // The 2x2 exchange of the permutation: 16-byte moves and unpacking of
    // 64-bit halves, nothing that reads the bits as numbers.
    static void swapBlocks2x2(FloatComplex* s0, FloatComplex* s1, FloatComplex* d0,
                              FloatComplex* d1) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d0));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s0), _mm_unpacklo_epi64(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s1), _mm_unpackhi_epi64(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d0), _mm_unpacklo_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d1), _mm_unpackhi_epi64(a, b));
    }

    static void prefetchFactors(const float*, intptr_t) {}
};

}  // namespace

}  // namespace zeb::tier5
