/*
 * Computes discrete Fourier transforms in two ways. directDft sums each product against a table of
 * roots, while radix2Dft reorders its input by reversed index and then merges blocks of doubling
 * length in place.
 */
#include "reference_dft.h"

#include <math.h>
#include <stdint.h>

#include <utility>

#include "bit_reversal.h"

namespace zebtest {

std::vector<Cd> directDft(const std::vector<Cd>& x, int sign) {
    const size_t n = x.size();
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> c(n), s(n);
    for (size_t t = 0; t < n; ++t) {
        const long double a = 2 * pi * static_cast<long double>(t) / static_cast<long double>(n);
        c[t] = cosl(a);
        s[t] = sign * sinl(a);
    }
    std::vector<Cd> out(n);
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            // The roots repeat with period n, so the reduced exponent indexes the table exactly: j
            // = 3, k = 5, n = 8 gives 15 % 8 = 7.
            const size_t t = (j * k) % n;
            re += x[j].real() * c[t] - x[j].imag() * s[t];
            im += x[j].real() * s[t] + x[j].imag() * c[t];
        }
        out[k] = Cd(static_cast<double>(re), static_cast<double>(im));
    }
    return out;
}

void radix2Dft(std::vector<Cd>& x, int sign) {
    const size_t n = x.size();
    int order = 0;
    while ((size_t{1} << order) < n) ++order;
    for (size_t i = 0; i < n; ++i) {
        const size_t r = reverseBits(static_cast<uint32_t>(i), order);
        // Reversal is its own inverse, so without i < r each pair would be swapped twice and end
        // up where it began.
        if (i < r) std::swap(x[i], x[r]);
    }
    const double pi = 3.14159265358979323846;
    std::vector<Cd> w(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = 2 * pi * static_cast<double>(k) / static_cast<double>(n);
        w[k] = Cd(cos(angle), sign * sin(angle));
    }
    for (size_t len = 2; len <= n; len *= 2) {
        // One table serves each stage: for n = 8 and len = 4 the stride is 2, picking w[0] and
        // w[2].
        const size_t stride = n / len;
        for (size_t b = 0; b < n; b += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const Cd t = w[k * stride] * x[b + k + len / 2];
                x[b + k + len / 2] = x[b + k] - t;
                x[b + k] += t;
            }
    }
}

}  // namespace zebtest
