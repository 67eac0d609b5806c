// libmvec's AVX2 kernels, the peers of the wide path's logarithm and
// exponential. Built with -mavx2, so that the 8-lane calls follow the AVX
// calling convention; reached only where the processor has AVX2.
#include <immintrin.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "peers_loops.h"

extern "C" __m256 _ZGVdN8v_log10f(__m256);
extern "C" __m256 _ZGVdN8v_expf(__m256);

namespace peers {

namespace {
void requireAvx2() {
    if (!__builtin_cpu_supports("avx2")) {
        fputs("zeb_bench: libmvec_avx2 needs a processor with AVX2 (filter it out)\n", stderr);
        abort();
    }
}
}  // namespace

void log10LibmvecAvx2(float* v, int64_t n) {
    requireAvx2();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(v + i, _ZGVdN8v_log10f(_mm256_loadu_ps(v + i)));
    for (; i < n; ++i) v[i] = log10f(v[i]);
}

void expLibmvecAvx2(float* v, int64_t n) {
    requireAvx2();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(v + i, _ZGVdN8v_expf(_mm256_loadu_ps(v + i)));
    for (; i < n; ++i) v[i] = expf(v[i]);
}

}  // namespace peers
