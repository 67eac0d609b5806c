// Double-precision references for the FFT, shared by the tests and the
// fuzzer. Both work in natural order; `sign` is the exponent's sign (-1 for
// the forward transform, +1 for the unscaled inverse).
#pragma once

#include <complex>
#include <vector>

namespace zebtest {

using Cd = std::complex<double>;

// The direct sum in long double with the n roots of unity from cosl/sinl,
// O(n^2): for the sizes where the independence from any factorisation is
// worth the time.
std::vector<Cd> directDft(const std::vector<Cd>& x, int sign);

// Iterative radix-2 decimation in time in double, in place, each factor from
// cos/sin of its own angle; x.size() is a power of two.
void radix2Dft(std::vector<Cd>& x, int sign);

}  // namespace zebtest
