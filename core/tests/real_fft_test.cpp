// The real transform's split: bit for bit against a plain reading of the
// split's formula, the bins against a DFT in double, the powers against the
// bins, and the inverse back to the samples.
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>

#include <complex>
#include <random>
#include <vector>

#include "transform/real_fft.h"

namespace {

// The split's products and sums are exact to the bit where float and double
// expressions round as written (SSE); the x87 carries more bits in its
// registers and rounds on its own schedule.
#if FLT_EVAL_METHOD == 0
#define EXPECT_SAME_DOUBLE(a, b) EXPECT_EQ(a, b)
#else
#define EXPECT_SAME_DOUBLE(a, b) EXPECT_NEAR(a, b, 1e-6 * fabs(b))
#endif

std::vector<FloatComplex> randomPacked(int64_t m, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<FloatComplex> z(static_cast<size_t>(m));
    for (FloatComplex& v : z) v = {uniform(random), uniform(random)};
    return z;
}

// X[k] = E[k] + w^k O[k], one bin at a time in the split's operations, with
// X[m/2] = conj Z[m/2].
std::vector<FloatComplex> literalSplit(const std::vector<FloatComplex>& z, int64_t n) {
    const int64_t m = n / 2;
    std::vector<FloatComplex> x(static_cast<size_t>(m + 1));
    x[0] = {z[0].re + z[0].im, 0.0f};
    x[m] = {z[0].re - z[0].im, 0.0f};
    for (int64_t k = 1; k < m - k; ++k) {
        const FloatComplex a = z[k], b = z[m - k];
        const float c = static_cast<float>(cos(2.0 * 3.14159265358979323846 * k / n));
        const float s = static_cast<float>(sin(2.0 * 3.14159265358979323846 * k / n));
        const float er = 0.5f * (a.re + b.re), ei = 0.5f * (a.im - b.im);
        const float orr = 0.5f * (a.im + b.im), oi = 0.5f * (b.re - a.re);
        const float tr = c * orr + s * oi, ti = c * oi - s * orr;
        x[k] = {er + tr, ei + ti};
        x[m - k] = {er - tr, ti - ei};
    }
    if (m >= 2) x[m / 2] = {z[m / 2].re, -z[m / 2].im};
    return x;
}

class RealSplitTest : public ::testing::TestWithParam<int> {};

// Orders from the smallest split to several of its chunks of bins.
INSTANTIATE_TEST_SUITE_P(Orders, RealSplitTest, ::testing::Values(1, 2, 3, 4, 9, 10, 11, 12, 14));

TEST_P(RealSplitTest, ForwardIsTheLiteralSplitBitForBit) {
    const int64_t n = int64_t{1} << GetParam(), m = n / 2;
    const std::vector<FloatComplex> z = randomPacked(m, 11);
    std::vector<FloatComplex> x(static_cast<size_t>(m + 1));
    RealSplit(n).forward(z.data(), x.data());
    const std::vector<FloatComplex> expected = literalSplit(z, n);
    for (int64_t k = 0; k <= m; ++k) {
        ASSERT_EQ(x[k].re, expected[k].re) << "n " << n << " bin " << k;
        ASSERT_EQ(x[k].im, expected[k].im) << "n " << n << " bin " << k;
    }
}

TEST_P(RealSplitTest, PowersAreTheSquaresOfTheBins) {
    const int64_t n = int64_t{1} << GetParam(), m = n / 2;
    const std::vector<FloatComplex> z = randomPacked(m, 12);
    std::vector<FloatComplex> x(static_cast<size_t>(m + 1));
    const RealSplit split(n);
    split.forward(z.data(), x.data());
    std::vector<double> power(static_cast<size_t>(m + 1), 0.25);
    split.addPowers(z.data(), 0.5f, power.data());
    for (int64_t k = 0; k <= m; ++k) {
        const double scale = k == 0 || k == m ? 0.5 : 1.0;
        const double re = scale * x[k].re, im = scale * x[k].im;
        EXPECT_SAME_DOUBLE(power[k], 0.25 + (re * re + im * im)) << "n " << n << " bin " << k;
    }
}

TEST_P(RealSplitTest, TransformMatchesADftInDouble) {
    const int order = GetParam();
    if (order < 2) GTEST_SKIP() << "the library's transform needs 2 points";
    const int n = 1 << order, m = n / 2;
    std::mt19937 random(13);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(static_cast<size_t>(n));
    for (float& s : samples) s = uniform(random);
    FloatComplex* data = zebcMalloc(m);
    ASSERT_NE(data, nullptr);
    std::copy(samples.begin(), samples.end(), reinterpret_cast<float*>(data));
    std::vector<FloatComplex> x(static_cast<size_t>(m + 1));
    const RealFft fft(order);
    fft.forward(data, x.data());
    fft.release(data);
    zebFree(data);
    double worst = 0.0;
    for (int k = 0; k <= m; ++k) {
        std::complex<double> sum = 0.0;
        for (int t = 0; t < n; ++t) sum += static_cast<double>(samples[t]) * std::polar(1.0, -2.0 * M_PI * k * t / n);
        worst = std::max(worst, std::abs(sum - std::complex<double>(x[k].re, x[k].im)));
    }
    // A few float ulps of the largest bins (about sqrt(n)).
    EXPECT_LT(worst, 2e-6 * n) << "order " << order;
}

TEST_P(RealSplitTest, InverseUndoesForward) {
    const int order = GetParam();
    if (order < 2) GTEST_SKIP();
    const int64_t n = int64_t{1} << order, m = n / 2;
    const std::vector<FloatComplex> z = randomPacked(m, 14);
    std::vector<FloatComplex> x(static_cast<size_t>(m + 1)), back(static_cast<size_t>(m));
    const RealSplit& split = RealSplit::forLength(n);
    EXPECT_EQ(&split, &RealSplit::forLength(n)) << "one split per length and thread";
    split.forward(z.data(), x.data());
    split.inverse(x.data(), 1, back.data(), 0.5f);
    for (int64_t k = 0; k < m; ++k) {
        ASSERT_NEAR(back[k].re, z[k].re, 1e-6) << "n " << n << " value " << k;
        ASSERT_NEAR(back[k].im, z[k].im, 1e-6) << "n " << n << " value " << k;
    }
}

// A tone that puts no real part into Z[m/2]: the split's middle bin is
// exactly the conjugate there, where the table's cosine of pi/2 is not 0.
TEST(RealSplit, MiddleBinIsExact) {
    const int64_t n = 64, m = n / 2;
    std::vector<FloatComplex> z(static_cast<size_t>(m), FloatComplex{0.0f, 0.0f});
    z[m / 2] = {0.0f, 3.0f};
    std::vector<FloatComplex> x(static_cast<size_t>(m + 1));
    RealSplit(n).forward(z.data(), x.data());
    EXPECT_EQ(x[m / 2].re, 0.0f);
    EXPECT_EQ(x[m / 2].im, -3.0f);
}

}  // namespace
