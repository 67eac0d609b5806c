// zebcWinHann against the Hann weights 0.5 - 0.5*cos(2*pi*k/(n-1)) computed
// in double. Tier 0 and the SSE tiers' long-window kernel carry the angle
// step's cosine in double; the SSE short-window kernel (n <= 640) starts from
// its single-precision rounding, so its weights follow that angle instead.
#include <limits.h>
#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "zeb_test.h"

namespace {

using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;
using zebtest::ReportRecorder;

constexpr double kTwoPi = 6.283185307179586476925;
constexpr int32_t kShortWindowMax = 640;
constexpr float kInf = INFINITY;
const float kNaN = fromBits(0x7FC00000u);

double exactWeight(int32_t k, int32_t n) {
    return 0.5 - 0.5 * cos(kTwoPi * k / (n - 1));
}

// The weights of a recurrence seeded with cos(theta') = float(cos(theta)).
// The walk covers the front half; each mirror sample takes its partner's
// weight, which for theta' != theta is not the weight of its own index.
double singleSeedWeight(int32_t k, int32_t n) {
    const double thetaPrime = acos(static_cast<double>(static_cast<float>(cos(kTwoPi / (n - 1)))));
    const int32_t step = k < n - 1 - k ? k : n - 1 - k;
    return 0.5 - 0.5 * cos(step * thetaPrime);
}

// Weight error of a recurrence whose cosine is the double nearest cos(theta):
// the angle error grows along the walk, about 2^-54 * n^2 / (8 pi) at worst,
// plus the recurrence's own rounding at x87 double or extended precision.
double doubleSeedBound(int32_t n) { return 2e-11 + 4e-18 * static_cast<double>(n) * n; }

// Rounding of the stored single-precision half-cosine and of the weight
// formed from it in single precision.
constexpr double kSingleStepBound = 1e-7;
// How far single-precision seeds take the short-window weights from the
// exact ones (largest near n = 634).
constexpr double kShortWindowDeviation = 3.5e-4;

double halfUlp(float f) {
    const float a = fabsf(f);
    return 0.5 * (static_cast<double>(nextafterf(a, kInf)) - a);
}

// got = x * w rounded to single, up to `tolerance` in the weight.
bool scaledBy(float got, float x, double w, double tolerance) {
    const double e = static_cast<double>(x) * w;
    return fabs(got - e) <= halfUlp(static_cast<float>(e)) * (1 + 0x1p-20) + tolerance * fabs(x);
}

std::vector<FloatComplex> randomWindowInput(int32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> magnitude(1.0f, 2.0f);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<FloatComplex> v(n);
    for (FloatComplex& z : v) {
        z.re = magnitude(rng) * (sign(rng) ? -1.0f : 1.0f);
        z.im = magnitude(rng) * (sign(rng) ? -1.0f : 1.0f);
    }
    return v;
}

std::string show(float f) {
    char text[48];
    snprintf(text, sizeof text, "%a", f);
    return text;
}

class HannTest : public zebtest::TierTest {
  protected:
    void SetUp() override {
        zebtest::TierTest::SetUp();
        if (zebtest::x87PrecisionBits() < 53) GTEST_SKIP() << "x87 at single precision";
    }

    bool shortKernel(int32_t n) const { return tier() != 0 && n <= kShortWindowMax; }

    // Every sample of `out` against `in` windowed with the tier's weights.
    ::testing::AssertionResult windowed(const std::vector<FloatComplex>& in, const FloatComplex* out,
                                        int32_t n, double* largestDeviation = nullptr) const {
        for (int32_t k = 0; k < n; ++k) {
            const double exact = exactWeight(k, n);
            const float parts[2] = {in[k].re, in[k].im};
            const float got[2] = {out[k].re, out[k].im};
            for (int p = 0; p < 2; ++p) {
                // The middle of an odd window has weight 1 and keeps its value.
                if (n % 2 == 1 && k == (n - 1) / 2) {
                    if (bits(got[p]) == bits(parts[p])) continue;
                    return ::testing::AssertionFailure()
                           << "tier " << tier() << " n " << n << ": middle sample " << k
                           << " changed from " << show(parts[p]) << " to " << show(got[p]);
                }
                const bool ok = shortKernel(n)
                                    ? scaledBy(got[p], parts[p], singleSeedWeight(k, n), kSingleStepBound) &&
                                          scaledBy(got[p], parts[p], exact, kShortWindowDeviation)
                                    : scaledBy(got[p], parts[p], exact, doubleSeedBound(n));
                if (largestDeviation)
                    *largestDeviation = fmax(*largestDeviation, fabs(got[p] / parts[p] - exact));
                if (!ok)
                    return ::testing::AssertionFailure()
                           << "tier " << tier() << " n " << n << " sample " << k << (p ? " im" : " re")
                           << ": input " << show(parts[p]) << " got " << show(got[p]) << " exact "
                           << static_cast<double>(parts[p]) * exact << " (weight " << exact
                           << ", single-seed weight " << singleSeedWeight(k, n) << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(HannTest, WeightsFollowTheHannFormula) {
    std::vector<int32_t> lengths;
    for (int32_t n = 3; n <= 700; ++n) lengths.push_back(n);
    for (int32_t n : {1000, 1023, 1024, 1025, 2047, 2048, 4095, 4096, 10001, 65536}) lengths.push_back(n);
    // Offset 0 with even n takes the aligned SSE accesses; 8 and 4 do not.
    for (size_t offset : {0u, 8u, 4u}) {
        for (int32_t n : lengths) {
            if (offset != 0 && n > 1100 && n != 4095) continue;
            const std::vector<FloatComplex> in = randomWindowInput(n, static_cast<unsigned>(n + offset));
            Guarded<FloatComplex> buffer(n, offset);
            buffer.assign(in);
            zebcWinHann(buffer.data(), n);
            ASSERT_TRUE(buffer.intact()) << "tier " << tier() << " n " << n << " offset " << offset;
            ASSERT_TRUE(windowed(in, buffer.data(), n)) << "offset " << offset;
        }
    }
}

TEST_P(HannTest, SwitchesToDoubleSeedsAbove640) {
    // With single-precision seeds the weights at n = 640 are visibly off the
    // exact ones; from 641 on every tier is within the double-seed bound.
    for (int32_t n : {639, 640, 641, 642}) {
        const std::vector<FloatComplex> in = randomWindowInput(n, 5);
        std::vector<FloatComplex> out = in;
        zebcWinHann(out.data(), n);
        double deviation = 0;
        ASSERT_TRUE(windowed(in, out.data(), n, &deviation));
        if (shortKernel(n))
            EXPECT_GT(deviation, 1e-5) << "tier " << tier() << " n " << n;
        else
            EXPECT_LT(deviation, 1e-6) << "tier " << tier() << " n " << n;
    }
}

TEST_P(HannTest, FourSamplesGetThreeQuarters) {
    const std::vector<FloatComplex> in = {{1.0f, -2.0f}, {4.0f, -1.5f}, {-8.0f, 3.0f}, {0.5f, 6.0f}};
    std::vector<FloatComplex> out = in;
    zebcWinHann(out.data(), 4);
    const double weights[] = {0.0, 0.75, 0.75, 0.0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(scaledBy(out[k].re, in[k].re, weights[k], 1e-7)) << "tier " << tier() << " sample " << k;
        EXPECT_TRUE(scaledBy(out[k].im, in[k].im, weights[k], 1e-7)) << "tier " << tier() << " sample " << k;
    }
}

// The end samples of a window: weight exactly 0.
struct EndCase {
    const char* what;
    float value;
    uint32_t generic;  // tier 0, and every tier for n > 3: value * +0
    uint32_t sse3;     // tiers 4 and 5 at n = 3: +0 stored
};

TEST_P(HannTest, EndSamplesAreZeroedAndTheMiddleKept) {
    const EndCase cases[] = {
        {"positive", 1.5f, 0x00000000u, 0x00000000u},
        {"negative", -2.5f, 0x80000000u, 0x00000000u},
        {"-0", -0.0f, 0x80000000u, 0x00000000u},
        {"+inf", kInf, 0x7FC00000u, 0x00000000u},
        {"-inf", -kInf, 0x7FC00000u, 0x00000000u},
        {"NaN", kNaN, 0x7FC00000u, 0x00000000u},
    };
    const float middle[] = {-3.25f, kInf, -0.0f, 0x1p-140f};
    for (int32_t n : {3, 5, 9, 641, 1001}) {
        for (const EndCase& c : cases) {
            for (float mid : middle) {
                std::vector<FloatComplex> buffer = randomWindowInput(n, 2);
                buffer[0] = {c.value, 1.0f};
                buffer[n - 1] = {-1.0f, c.value};
                buffer[(n - 1) / 2] = {mid, -mid};
                zebcWinHann(buffer.data(), n);
                const uint32_t expected = (n == 3 && tier() != 0) ? c.sse3 : c.generic;
                auto same = [&](float got) {
                    return (expected & 0x7F800000u) == 0x7F800000u ? isnan(got) : bits(got) == expected;
                };
                EXPECT_TRUE(same(buffer[0].re) && same(buffer[n - 1].im))
                    << "tier " << tier() << " n " << n << " " << c.what << ": got " << show(buffer[0].re)
                    << " and " << show(buffer[n - 1].im);
                // The finite partners become zero of their own sign (or +0).
                EXPECT_EQ(bits(buffer[0].im), 0u) << "tier " << tier() << " n " << n;
                EXPECT_EQ(bits(buffer[n - 1].re), (n == 3 && tier() != 0) ? 0u : 0x80000000u)
                    << "tier " << tier() << " n " << n;
                EXPECT_EQ(bits(buffer[(n - 1) / 2].re), bits(mid)) << "tier " << tier() << " n " << n;
                EXPECT_EQ(bits(buffer[(n - 1) / 2].im), bits(-mid)) << "tier " << tier() << " n " << n;
            }
        }
    }
}

TEST_P(HannTest, AppliesOneWeightToBothPartsAndBothHalves) {
    for (int32_t n : {4, 7, 8, 9, 37, 64, 639, 640, 641, 1000, 1001}) {
        for (size_t offset : {0u, 8u}) {
            Guarded<FloatComplex> buffer(n, offset);
            const std::vector<FloatComplex> random = randomWindowInput(n, 77);
            for (int32_t k = 0; k < n; ++k) {
                const float x = random[k < n - 1 - k ? k : n - 1 - k].re;
                buffer[k] = {x, x};
            }
            zebcWinHann(buffer.data(), n);
            ASSERT_TRUE(buffer.intact());
            for (int32_t k = 0; k < n; ++k) {
                ASSERT_EQ(bits(buffer[k].re), bits(buffer[k].im)) << "tier " << tier() << " n " << n << " sample " << k;
                ASSERT_EQ(bits(buffer[k].re), bits(buffer[n - 1 - k].re))
                    << "tier " << tier() << " n " << n << " samples " << k << " and " << n - 1 - k;
            }
        }
    }
}

struct HannCheck {
    bool nullBuffer;
    int32_t n;
    const char* message;
};

TEST_P(HannTest, ChecksReportTheFirstFailureAndLeaveTheVector) {
    const HannCheck cases[] = {
        {true, 0, "Null pointer to buffer"},   {true, 2, "Null pointer to buffer"},
        {true, 100, "Null pointer to buffer"}, {false, 2, "Bad number of items"},
        {false, 1, "Bad number of items"},     {false, 0, "Bad number of items"},
        {false, -1, "Bad number of items"},    {false, INT_MIN, "Bad number of items"},
    };
    const std::vector<FloatComplex> original = randomWindowInput(4, 8);
    for (const HannCheck& c : cases) {
        std::vector<FloatComplex> buffer = original;
        ReportRecorder recorder;
        zebcWinHann(c.nullBuffer ? nullptr : buffer.data(), c.n);
        EXPECT_TRUE(recorder.expectOnly("zebcWinHann", c.message, "zebwin"))
            << "tier " << tier() << " n " << c.n;
        EXPECT_EQ(memcmp(buffer.data(), original.data(), sizeof(FloatComplex) * 4), 0)
            << "tier " << tier() << " n " << c.n;
    }
    std::vector<FloatComplex> buffer = original;
    ReportRecorder recorder;
    zebcWinHann(buffer.data(), 3);
    zebcWinHann(buffer.data(), 4);
    EXPECT_TRUE(recorder.expectNone()) << "tier " << tier();
}

ZEB_INSTANTIATE_TIERS(HannTest);

}  // namespace
