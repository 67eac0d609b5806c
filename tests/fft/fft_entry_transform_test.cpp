// zebcFft results in every tier against an independent double-precision
// transform: natural and bit-reversed orders, both directions, round trips.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fft_entry_support.h"

using zebtest::bits;

namespace {

using fftest::Cd;

// Fixture whose tests share two steps. run() gives each call its own guarded copy of the input, so
// several flag combinations can start from the same x, and near() judges the returned copy against
// double-precision values.
class FftTransform : public fftest::CacheTest {
  protected:
    // Runs the bound tier on a copy of x (at `offsetBytes` past a 32-byte
    // boundary) and returns the result; nothing may be written outside it
    // and nothing reported.
    std::vector<FloatComplex> run(const std::vector<FloatComplex>& x, int order, int flags,
                                  size_t offsetBytes = 0) {
        zebtest::Guarded<FloatComplex> buffer(x.size(), offsetBytes);
        buffer.assign(x);
        zebtest::ReportRecorder recorder;
        zebcFft(buffer.data(), order, flags);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure here the values still go back to the caller, and the
        // test is already marked as failed.
        EXPECT_TRUE(recorder.expectNone()) << "tier " << tier() << " order " << order << " flags " << flags;
        EXPECT_TRUE(buffer.intact()) << "tier " << tier() << " order " << order << " flags " << flags;
        return buffer.values();
    }

    // Element p of `got` against reference element map(p), scaled by `factor`.
    template <typename Map>
    ::testing::AssertionResult near(const std::vector<FloatComplex>& got, const std::vector<Cd>& ref,
                                    double factor, double bound, Map map, const char* what, int order) {
        // Squares are compared so that a passing element needs no square root; the root is taken
        // only for the failure message.
        const double bound2 = bound * bound;
        for (size_t p = 0; p < got.size(); ++p) {
            // The map names the bin that position p should hold. With bit-reversed output of order
            // 3, position 1 is checked against ref[4] and position 3 against ref[6].
            const Cd expected = ref[map(p)] * factor;
            const double dr = got[p].re - expected.real(), di = got[p].im - expected.imag();
            const double err2 = dr * dr + di * di;
            // Written as a negated <= so that a NaN in the result fails. Every comparison with NaN
            // is false, so err2 > bound2 would let it pass.
            if (!(err2 <= bound2)) {
                const double err = sqrt(err2);
                return ::testing::AssertionFailure()
                       << what << ": tier " << tier() << " order " << order << " position " << p
                       << " got (" << got[p].re << ", " << got[p].im << ") expected (" << expected.real()
                       << ", " << expected.imag() << ") error " << err << " bound " << bound;
            }
        }
        return ::testing::AssertionSuccess();
    }
};

std::vector<FloatComplex> bitReversed(const std::vector<FloatComplex>& x, int order) {
    std::vector<FloatComplex> y(x.size());
    // Reversing the bits twice gives the index back, so this one permutation converts in both
    // directions. For order 3, y[1] takes x[4] and y[4] takes x[1], while 0, 2, 5 and 7 stay in
    // place.
    for (size_t p = 0; p < x.size(); ++p) y[p] = x[fftest::reverseBits(static_cast<uint32_t>(p), order)];
    return y;
}

// Every order up to 20; bit-reversed output up to 17 and the inverse and the
// bit-reversed input, which share the forward code, up to 16: beyond that the
// large orders cost much time (above all under emulation) and add little.
TEST_P(FftTransform, EveryOrderAndOutputOrderMatchesTheReference) {
    // Order 0 has no butterflies and is covered by the exact cases in SmallOrdersGiveExactResults.
    for (int order = 1; order <= 20; ++order) {
        const size_t n = size_t{1} << order;
        const bool allVariants = order <= 16;
        const std::vector<FloatComplex> x = fftest::randomSamples(n, 1000u + order);
        const double bound = fftest::errorBound(x, order);
        // Computed once per order and shared by the forward variants below, which differ only in
        // where the samples or bins are stored.
        const std::vector<Cd> fwd = fftest::reference(x, true);
        std::vector<uint32_t> reversed(n);
        // Tabulated once, since near() looks up a reversed index for every element in each
        // bit-reversed comparison.
        for (size_t p = 0; p < n; ++p) reversed[p] = fftest::reverseBits(static_cast<uint32_t>(p), order);
        auto same = [](size_t p) { return p; };
        auto rev = [&reversed](size_t p) { return reversed[p]; };
        // Alternating by order covers both placements without running each transform twice.
        const size_t offset = (order % 2) ? 8 : 0;  // odd orders on a buffer 8 modulo 16

        EXPECT_TRUE(near(run(x, order, FFT_FORWARD, offset), fwd, 1, bound, same, "forward", order));
        if (order <= 17) {
            EXPECT_TRUE(near(run(x, order, FFT_FORWARD | FFT_OUT_BITREV, offset), fwd, 1, bound, rev,
                             "forward, bit-reversed output", order));
        }
        if (allVariants) {
            const std::vector<Cd> inv = fftest::reference(x, false);
            // FFT_NO_SCALE leaves out the 1/n, so the factor passed to near() stays 1 as in the
            // forward case.
            EXPECT_TRUE(near(run(x, order, FFT_INVERSE | FFT_NO_SCALE, offset), inv, 1, bound, same,
                             "inverse unscaled", order));
            // The samples are permuted beforehand, so the transform sees the same signal as x and
            // must produce the natural-order bins of fwd within the same bound.
            EXPECT_TRUE(near(run(bitReversed(x, order), order, FFT_FORWARD | FFT_IN_BITREV, offset), fwd, 1,
                             bound, same, "forward, bit-reversed input", order));
            EXPECT_TRUE(near(run(x, order, FFT_INVERSE | FFT_NO_SCALE | FFT_OUT_BITREV, offset), inv, 1,
                             bound, rev, "inverse unscaled, bit-reversed output", order));
        }
        // EXPECT failures do not stop the loop, so it ends here after a failing order instead of
        // repeating the failure on ever larger and slower transforms.
        if (HasFailure()) return;
    }
}

TEST_P(FftTransform, AlignedAndMisalignedBuffersGiveTheSameBits) {
    for (int order : {2, 3, 4, 5, 6, 10, 11, 12, 15}) {
        const std::vector<FloatComplex> x = fftest::randomSamples(size_t{1} << order, 7u + order);
        // The element type is spelled out because a braced list is deduced only when its elements
        // all have one type, which a plain flag and an OR of two flags need not share.
        for (int flags : std::initializer_list<int>{FFT_FORWARD, FFT_INVERSE | FFT_NO_SCALE, FFT_FORWARD | FFT_OUT_BITREV}) {
            const std::vector<FloatComplex> a = run(x, order, flags, 0);
            const std::vector<FloatComplex> b = run(x, order, flags, 8);
            for (size_t i = 0; i < a.size(); ++i) {
                // Bit patterns are compared, which is stricter than comparing values: +0 against
                // -0 would count as a difference.
                ASSERT_EQ(bits(a[i].re), bits(b[i].re))
                    << "tier " << tier() << " order " << order << " flags " << flags << " index " << i;
                ASSERT_EQ(bits(a[i].im), bits(b[i].im))
                    << "tier " << tier() << " order " << order << " flags " << flags << " index " << i;
            }
        }
    }
}

TEST_P(FftTransform, ForwardThenUnscaledInverseGivesNTimesTheInput) {
    for (int order = 1; order <= 16; ++order) {
        const double n = static_cast<double>(size_t{1} << order);
        const std::vector<FloatComplex> x = fftest::randomSamples(size_t{1} << order, 50u + order);
        std::vector<Cd> expected(x.size());
        for (size_t i = 0; i < x.size(); ++i) expected[i] = Cd(x[i].re, x[i].im);
        // An unscaled transform multiplies the 2-norm of its data by sqrt(n), so the first pass's
        // error and the data entering the second both grow by that much; the 2 allows for two
        // passes. For order 4 this is 2 * 4 = 8 times the single-pass bound.
        const double bound = 2 * fftest::errorBound(x, order) * sqrt(n);
        auto same = [](size_t p) { return p; };
        // With neither pass scaled, each sample comes back n times as large, hence the factor n
        // below. For order 3, an input of 0.5 should return as 4.
        const std::vector<FloatComplex> y = run(run(x, order, FFT_FORWARD), order, FFT_INVERSE | FFT_NO_SCALE);
        EXPECT_TRUE(near(y, expected, n, bound, same, "natural round trip", order));
        // The spectrum stays in bit-reversed order between the two calls, so the output flag of
        // the first must be matched by the input flag of the second; otherwise the inverse would
        // read the bins at the wrong frequencies.
        const std::vector<FloatComplex> z = run(run(x, order, FFT_FORWARD | FFT_OUT_BITREV), order,
                                                FFT_INVERSE | FFT_NO_SCALE | FFT_IN_BITREV);
        EXPECT_TRUE(near(z, expected, n, bound, same, "bit-reversed round trip", order));
        if (HasFailure()) return;
    }
}

TEST_P(FftTransform, ScaledInverseIsTheUnscaledTimesOneOverN) {
    for (int order : {1, 2, 3, 7, 10, 11, 14, 15, 17}) {
        // 1/n is a power of two and exact in float, so scaling normal values only lowers their
        // exponent. That is why the comparison below can demand equal bits rather than a
        // tolerance.
        const float scale = static_cast<float>(1.0 / static_cast<double>(size_t{1} << order));
        const std::vector<FloatComplex> x = fftest::randomSamples(size_t{1} << order, 90u + order);
        // Both runs read the same x with the same order flags, so x needs no permuting for
        // FFT_IN_BITREV: only the scaling differs between them.
        for (int extra : std::initializer_list<int>{0, FFT_IN_BITREV, FFT_OUT_BITREV}) {
            const std::vector<FloatComplex> unscaled = run(x, order, FFT_INVERSE | FFT_NO_SCALE | extra);
            const std::vector<FloatComplex> scaled = run(x, order, FFT_INVERSE | extra);
            for (size_t i = 0; i < x.size(); ++i) {
                ASSERT_EQ(bits(scaled[i].re), bits(unscaled[i].re * scale))
                    << "tier " << tier() << " order " << order << " flags " << extra << " index " << i;
                ASSERT_EQ(bits(scaled[i].im), bits(unscaled[i].im * scale))
                    << "tier " << tier() << " order " << order << " flags " << extra << " index " << i;
            }
        }
        // Forward then scaled inverse returns the input.
        std::vector<Cd> expected(x.size());
        for (size_t i = 0; i < x.size(); ++i) expected[i] = Cd(x[i].re, x[i].im);
        // This is the unscaled round-trip bound, 2 * errorBound * sqrt(n), divided by n. For order
        // 10, sqrt(n) is 32, so the bound is errorBound / 16.
        const double bound = 2 * fftest::errorBound(x, order) / sqrt(static_cast<double>(x.size()));
        EXPECT_TRUE(near(run(run(x, order, FFT_FORWARD), order, FFT_INVERSE), expected, 1, bound,
                         [](size_t p) { return p; }, "scaled round trip", order));
    }
}

TEST_P(FftTransform, NaturalOrderBitAndUnknownBitsChangeNothing) {
    for (int order : {3, 11}) {
        const std::vector<FloatComplex> x = fftest::randomSamples(size_t{1} << order, 3u);
        const std::vector<FloatComplex> plain = run(x, order, FFT_FORWARD);
        // FFT_NO_SCALE is harmless here because the forward transform applies no scale to begin
        // with. The last value sets the sign bit, making flags negative; the cast keeps the list
        // elements all int.
        for (int flags : {FFT_FORWARD | FFT_NATURAL_ORDER, FFT_FORWARD | FFT_NO_SCALE, FFT_FORWARD | 0x100,
                          FFT_FORWARD | static_cast<int>(0x80000000u)}) {
            const std::vector<FloatComplex> y = run(x, order, flags);
            for (size_t i = 0; i < x.size(); ++i) {
                ASSERT_EQ(bits(y[i].re), bits(plain[i].re)) << "tier " << tier() << " flags " << flags << " " << i;
                ASSERT_EQ(bits(y[i].im), bits(plain[i].im)) << "tier " << tier() << " flags " << flags << " " << i;
            }
        }
    }
}

// The size of input must be 1 << order, and expected must be just as long because the check
// indexes both by output position. Expected values are listed in the order the flags ask for.
struct SmallCase {
    const char* name;
    int order;
    int flags;
    std::vector<FloatComplex> input;
    std::vector<FloatComplex> expected;
};

// Exact results: sums and differences of small integers and products by 0
// and 1 only.
TEST_P(FftTransform, SmallOrdersGiveExactResults) {
    // For n = 2 the outputs are sum and difference: (3,-1) and (5,2) give (8,1) and (-2,-3). For n
    // = 4 an impulse at 1 yields the powers of -i: 1, -i, -1, i. The inverse conjugates them, and
    // bit-reversed output swaps positions 1 and 2. With bit-reversed input the impulse is stored
    // at position 2, which stands for sample 1.
    const std::vector<SmallCase> cases = {
        {"n=1 forward", 0, FFT_FORWARD, {{1.5f, -2.25f}}, {{1.5f, -2.25f}}},
        {"n=1 inverse unscaled", 0, FFT_INVERSE | FFT_NO_SCALE, {{1.5f, -2.25f}}, {{1.5f, -2.25f}}},
        {"n=1 inverse scaled", 0, FFT_INVERSE, {{1.5f, -2.25f}}, {{1.5f, -2.25f}}},
        {"n=1 bit-reversed output", 0, FFT_INVERSE | FFT_OUT_BITREV, {{7, 8}}, {{7, 8}}},
        {"n=2 forward", 1, FFT_FORWARD, {{1, 0}, {0, 0}}, {{1, 0}, {1, 0}}},
        {"n=2 forward sums", 1, FFT_FORWARD, {{3, -1}, {5, 2}}, {{8, 1}, {-2, -3}}},
        {"n=2 inverse unscaled", 1, FFT_INVERSE | FFT_NO_SCALE, {{3, -1}, {5, 2}}, {{8, 1}, {-2, -3}}},
        {"n=2 bit-reversed output", 1, FFT_FORWARD | FFT_OUT_BITREV, {{3, -1}, {5, 2}}, {{8, 1}, {-2, -3}}},
        {"n=4 impulse at 0", 2, FFT_FORWARD, {{1, 0}, {0, 0}, {0, 0}, {0, 0}},
         {{1, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {"n=4 impulse at 1", 2, FFT_FORWARD, {{0, 0}, {1, 0}, {0, 0}, {0, 0}},
         {{1, 0}, {0, -1}, {-1, 0}, {0, 1}}},
        {"n=4 impulse at 1 inverse", 2, FFT_INVERSE | FFT_NO_SCALE, {{0, 0}, {1, 0}, {0, 0}, {0, 0}},
         {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
        {"n=4 impulse at 1, bit-reversed output", 2, FFT_FORWARD | FFT_OUT_BITREV,
         {{0, 0}, {1, 0}, {0, 0}, {0, 0}}, {{1, 0}, {-1, 0}, {0, -1}, {0, 1}}},
        {"n=4 bit-reversed input", 2, FFT_FORWARD | FFT_IN_BITREV, {{0, 0}, {0, 0}, {1, 0}, {0, 0}},
         {{1, 0}, {0, -1}, {-1, 0}, {0, 1}}},
        {"n=8 impulse at 0, bit-reversed output", 3, FFT_FORWARD | FFT_OUT_BITREV,
         {{1, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {"n=8 constant", 3, FFT_FORWARD, std::vector<FloatComplex>(8, FloatComplex{1, 0}),
         {{8, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const SmallCase& c : cases) {
        const std::vector<FloatComplex> y = run(c.input, c.order, c.flags);
        for (size_t i = 0; i < y.size(); ++i) {
            // Compared by value: a zero may carry either sign.
            EXPECT_TRUE(y[i].re == c.expected[i].re && y[i].im == c.expected[i].im)
                << c.name << ": tier " << tier() << " index " << i << " got (" << y[i].re << ", " << y[i].im
                << ") expected (" << c.expected[i].re << ", " << c.expected[i].im << ")";
        }
    }
}

TEST_P(FftTransform, ConstantInputConcentratesInTheFirstBin) {
    for (int order : {4, 10, 11, 15}) {
        const size_t n = size_t{1} << order;
        const std::vector<FloatComplex> y = run(std::vector<FloatComplex>(n, FloatComplex{1, 0}), order, FFT_FORWARD);
        // Bin 0 is the sum of all n ones, so its tolerance is relative to n: for order 10 it is
        // about 0.001 around 1024.
        EXPECT_NEAR(y[0].re, static_cast<double>(n), n * 1e-6) << "tier " << tier() << " order " << order;
        // The other bins cancel to zero in exact arithmetic, leaving only rounding error, so the
        // limit is absolute and grows with the number of stages and sqrt(n). For order 10 it is
        // 1e-6 * 10 * 32 = 3.2e-4.
        for (size_t i = 1; i < n; ++i)
            ASSERT_LE(std::abs(Cd(y[i].re, y[i].im)), 1e-6 * order * sqrt(static_cast<double>(n)))
                << "tier " << tier() << " order " << order << " index " << i;
    }
}

// A TEST_P body runs only for parameters that are instantiated, so the tests above depend on this
// line to run at all.
ZEB_INSTANTIATE_TIERS(FftTransform);

}  // namespace
