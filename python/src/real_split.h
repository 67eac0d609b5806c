// A real transform of n = 2m points through the complex transform of m
// points: the even samples as real parts, the odd ones as imaginary parts,
// then the split of that spectrum into the even and odd halves' spectra,
// E[k] = (Z[k] + conj Z[m-k]) / 2 and O[k] = (Z[k] - conj Z[m-k]) / 2i,
// recombined as X[k] = E[k] + w^k O[k] with w = e^(-2 pi i / n). The
// inverse runs the same steps backwards.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace halvozeb {

using Complex = std::complex<float>;

// w^k for k = 0..m/2, from double-precision sines rounded once; the rest
// follow from w^(m-k) = -conj(w^k). Cached per thread and length, since
// building the table of a long transform costs more than the split itself.
const std::vector<Complex>& splitTwiddles(int64_t n);

// From Z[0..m-1], the m-point transform of the packed samples, writes
// X[0..m] of the n-point real transform into spectrum (another array).
void splitForward(const Complex* z, Complex* spectrum, int64_t n);

// From X[0..m] (read with a stride of step elements; the imaginary parts of
// X[0] and X[m] are ignored, as they are zero for a real signal) writes the
// m packed values whose m-point inverse transform gives the samples. factor
// is 1/2 for a scaled inverse and 1 for an unscaled one (n times the signal).
void splitInverse(const Complex* spectrum, int64_t step, Complex* packed, int64_t n, float factor);

}  // namespace halvozeb
