// The SSE tiers' FFT: the SIMD TwiddleTable layout, the sub-transform
// kernels on aligned and unaligned buffers, the chunked sizes and the
// permutation, each against references that share no code with the kernels.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <complex>
#include <string>
#include <vector>

#include "../../src/fft/fft_internal.h"
#include "../../src/fft/kernels.h"
#include "bit_reversal.h"
#include "context.h"
#include "memory.h"
#include "reference_dft.h"
#include "zeb.h"
#include "zeb_test.h"

namespace {

using zebtest::Cd;
using zebtest::bits;
using zebtest::fromBits;

constexpr double kPi = 3.14159265358979323846;

// ---- References ----------------------------------------------------------------

// e^(-2 pi i k / n) in double precision.
Cd rootOfUnity(int64_t k, int64_t n) {
    const double a = -2.0 * kPi * static_cast<double>(k % n) / static_cast<double>(n);
    return Cd(cos(a), sin(a));
}

using zebtest::reverseBits;

// The direct sum for small n, the radix-2 reference above it.
void referenceTransform(std::vector<Cd>& x, bool inverse) {
    if (x.size() <= 1) return;
    const int sign = inverse ? 1 : -1;
    if (x.size() <= 64)
        x = zebtest::directDft(x, sign);
    else
        zebtest::radix2Dft(x, sign);
}

// Pseudo-random samples in [-1, 1), the same for every run.
std::vector<FloatComplex> randomSamples(size_t n, uint32_t seed) {
    std::vector<FloatComplex> v(n);
    uint32_t s = seed * 2654435761u + 12345u;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    };
    for (FloatComplex& c : v) {
        c.re = next();
        c.im = next();
    }
    return v;
}

// Distance in units in the last place between two floats, counting +0 and
// -0 as the same point.
int64_t ulpDistance(float a, float b) {
    auto key = [](float f) {
        const int32_t i = static_cast<int32_t>(bits(f));
        return i < 0 ? -static_cast<int64_t>(i & 0x7fffffff) : static_cast<int64_t>(i);
    };
    const int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

// A table factor against its double value: within one unit in the last place
// of the value (a factor that is 0 in exact arithmetic is stored as a zero).
bool closeFactor(float value, double exact) {
    return fabs(static_cast<double>(value) - exact) <= ldexp(fabs(exact), -23) + ldexp(1.0, -40);
}

// ---- Tiers --------------------------------------------------------------------

using FftEntry = void(ZEB_CALL*)(FloatComplex*, int32_t, int32_t);
using Permute = void (*)(FloatComplex*, intptr_t, const int32_t*);

struct SimdTier {
    int tier;
    FftEntry fft;
    Permute permute;
    const zeb::fft::TierTables* tables;
    intptr_t maxKernel;
    intptr_t blockLength;
};

const SimdTier kTier4 = {4, zeb::tier4::zebcFft, zeb::tier4::fftBitRevPermute,
                         &zeb::fft::kTier4Tables, zeb::tier4::kFftMaxKernel,
                         zeb::tier4::kFftBlockLength};
const SimdTier kTier5 = {5, zeb::tier5::zebcFft, zeb::tier5::fftBitRevPermute,
                         &zeb::fft::kTier5Tables, zeb::tier5::kFftMaxKernel,
                         zeb::tier5::kFftBlockLength};

// The SSE tiers this processor can run: tier 4 on classes 4 and 5, tier 5 on 5.
std::vector<const SimdTier*> runnableSimdTiers() {
    const int processorClass = zebTestProcessorClass();
    std::vector<const SimdTier*> tiers;
    if (processorClass == 4 || processorClass == 5) tiers.push_back(&kTier4);
    if (processorClass == 5) tiers.push_back(&kTier5);
    return tiers;
}

std::string simdTierName(const ::testing::TestParamInfo<const SimdTier*>& info) {
    return "tier" + std::to_string(info.param->tier);
}

class FftSimd : public ::testing::TestWithParam<const SimdTier*> {
  protected:
    const SimdTier& t() const { return *GetParam(); }

    void TearDown() override {
        // Leave the thread's cache empty for the next test.
        for (int order = 0; order <= 20; ++order) t().fft(nullptr, order, FFT_RELEASE);
    }

    // Runs the tier's transform on `input` placed `offset` bytes past a
    // 32-byte boundary and returns the result; the guards must hold.
    std::vector<FloatComplex> run(const std::vector<FloatComplex>& input, int order, int flags,
                                  size_t offset) const {
        zebtest::Guarded<FloatComplex> buffer(input.size(), offset);
        buffer.assign(input);
        t().fft(buffer.data(), order, flags);
        EXPECT_TRUE(buffer.intact()) << "tier " << t().tier << " order " << order << " offset "
                                     << offset;
        return buffer.values();
    }
};

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FftSimd);
INSTANTIATE_TEST_SUITE_P(SimdTiers, FftSimd, ::testing::ValuesIn(runnableSimdTiers()),
                         simdTierName);

// Max |result - reference| over all k, against 2 * order * 2^-24 * ||x||_2,
// a bound a float FFT of `order` stages comfortably meets.
::testing::AssertionResult closeToReference(const std::vector<FloatComplex>& result,
                                            const std::vector<FloatComplex>& input, bool inverse,
                                            double scale, int tier, int order) {
    std::vector<Cd> ref(input.size());
    double norm = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        ref[i] = Cd(input[i].re, input[i].im);
        norm += std::norm(ref[i]);
    }
    referenceTransform(ref, inverse);
    const double bound = 2.0 * (order + 1) * ldexp(1.0, -24) * sqrt(norm) * scale;
    for (size_t k = 0; k < ref.size(); ++k) {
        const Cd got(result[k].re, result[k].im);
        const Cd want = ref[k] * scale;
        if (std::abs(got - want) > bound)
            return ::testing::AssertionFailure()
                   << "tier " << tier << " order " << order << (inverse ? " inverse" : " forward")
                   << " index " << k << ": got (" << got.real() << ", " << got.imag()
                   << "), reference (" << want.real() << ", " << want.imag() << "), bound "
                   << bound;
    }
    return ::testing::AssertionSuccess();
}

// ---- TwiddleTable layout --------------------------------------------------------

// The SIMD table of order m, built into a block pre-filled with a pattern, so
// that bytes past the stage blocks show whether they were written.
// The words of the whole allocated size.
std::vector<uint32_t> buildSimdTable(const zeb::fft::TierTables& tables, int m) {
    const intptr_t bytes = tables.twiddleBytes(m);
    std::vector<uint32_t> words(static_cast<size_t>(bytes) / 4, 0xA5A5A5A5u);
    void* block = zeb::alignedMalloc(bytes);
    float* sine = zeb::fft::buildSineTable(m);
    if (block == nullptr || sine == nullptr) {
        ADD_FAILURE() << "no memory for the order-" << m << " tables";
    } else {
        memcpy(block, words.data(), words.size() * 4);
        tables.fillTwiddle(static_cast<FloatComplex*>(block), sine, m);
        memcpy(words.data(), block, words.size() * 4);
    }
    zeb::zebFreeBlock(sine);
    zeb::zebFreeBlock(block);
    return words;
}

class FftSimdTable : public ::testing::TestWithParam<int> {};

// Every stage block holds, group by group, the four j's re/im of w_L^j,
// w_L^2j, w_L^3j; blocks run from L = 16 (even m) or 32 (odd m) up to n.
TEST_P(FftSimdTable, StageBlocksHoldTheStageFactors) {
    const int m = GetParam();
    for (const zeb::fft::TierTables* tables : {&zeb::fft::kTier4Tables, &zeb::fft::kTier5Tables}) {
        if (m > tables->directLimit) continue;
        const std::vector<uint32_t> words = buildSimdTable(*tables, m);
        size_t pos = 0;  // in floats
        for (int s = (m % 2 == 0) ? 4 : 5; s <= m; s += 2) {
            const int64_t length = int64_t{1} << s;
            for (int64_t j = 0; j < length / 4; ++j) {
                for (int power = 1; power <= 3; ++power) {
                    const Cd w = rootOfUnity(power * j, length);
                    const size_t at = pos + 24 * static_cast<size_t>(j / 4) + 8 * (power - 1) +
                                      static_cast<size_t>(j % 4);
                    const float re = fromBits(words[at]);
                    const float im = fromBits(words[at + 4]);
                    ASSERT_TRUE(closeFactor(re, w.real()))
                        << "m " << m << " L " << length << " j " << j << " power " << power
                        << " re " << re << " want " << w.real();
                    ASSERT_TRUE(closeFactor(im, w.imag()))
                        << "m " << m << " L " << length << " j " << j << " power " << power
                        << " im " << im << " want " << w.imag();
                }
            }
            // j = 0 of every block is (1, -0) for all three powers.
            for (int v = 0; v < 3; ++v) {
                EXPECT_EQ(bits(1.0f), words[pos + 8 * v]) << "m " << m << " L " << length;
                EXPECT_EQ(0x80000000u, words[pos + 8 * v + 4]) << "m " << m << " L " << length;
            }
            pos += static_cast<size_t>(6 * length / 4);
        }
        for (size_t i = pos; i < words.size(); ++i)
            ASSERT_EQ(0xA5A5A5A5u, words[i]) << "m " << m << ": word " << i
                                                   << " past the last block was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FftSimdTable, ::testing::Values(5, 6, 7, 9, 10, 14));

// Every factor comes from one sine table: a factor that recurs in a later
// block (w_L^j = w_4L^4j) has the same bits.
TEST(FftSimdTableLayout, RecurringFactorsAreBitIdentical) {
    const int m = 14;
    const std::vector<uint32_t> words = buildSimdTable(zeb::fft::kTier5Tables, m);
    std::vector<size_t> blockStart;
    size_t pos = 0;
    for (int s = 4; s <= m; s += 2) {
        blockStart.push_back(pos);
        pos += static_cast<size_t>(6 * (int64_t{1} << s) / 4);
    }
    auto at = [&](size_t block, int64_t j, int power, int part) {
        return words[blockStart[block] + 24 * static_cast<size_t>(j / 4) + 8 * (power - 1) +
                           4 * part + static_cast<size_t>(j % 4)];
    };
    for (size_t b = 0; b + 1 < blockStart.size(); ++b) {
        const int64_t quarter = (int64_t{16} << (2 * b)) / 4;
        for (int64_t j = 0; j < quarter; ++j)
            for (int power = 1; power <= 3; ++power)
                for (int part = 0; part < 2; ++part)
                    ASSERT_EQ(at(b, j, power, part), at(b + 1, 4 * j, power, part))
                        << "block " << b << " j " << j << " power " << power << " part " << part;
    }
}

// Order 5: one block (L = 32), two groups of four j; order 3 and below: nothing.
TEST(FftSimdTableLayout, SmallOrders) {
    const std::vector<uint32_t> five = buildSimdTable(zeb::fft::kTier4Tables, 5);
    ASSERT_GE(five.size(), 48u);
    // Group 1, j = 4..7: re(w32^4) = cos(pi/4) at lane 0.
    EXPECT_TRUE(closeFactor(fromBits(five[24]), cos(kPi / 4)));
    // re(w32^(2*7)) = cos(14 pi/16) at the w^2j real vector of group 1, lane 3.
    EXPECT_TRUE(closeFactor(fromBits(five[24 + 8 + 3]), cos(14 * kPi / 16)));
    for (size_t i = 48; i < five.size(); ++i) EXPECT_EQ(0xA5A5A5A5u, five[i]) << i;
    for (int m = 0; m <= 3; ++m) {
        const std::vector<uint32_t> small = buildSimdTable(zeb::fft::kTier5Tables, m);
        for (size_t i = 0; i < small.size(); ++i)
            EXPECT_EQ(0xA5A5A5A5u, small[i]) << "order " << m << " word " << i;
    }
}

// The tiers' cache parameters: tier 5 keeps TwiddleTables up to order 14 and
// gives order 16 and up a tail of 8192 factors of the 32768-point transform;
// tier 4 stops at order 10 with tier 0's tail (4096 of 16384, order 15 up).
TEST_P(FftSimd, LargeTablesUseTheTiersLimitAndTail) {
    auto* context = static_cast<zeb::ThreadContext*>(zebTestThreadContext());
    const int limit = t().tier == 5 ? 14 : 10;
    const int tailOrder = t().tier == 5 ? 16 : 15;
    const int64_t tailLength = t().tier == 5 ? 32768 : 16384;
    t().fft(nullptr, limit, FFT_INIT);
    EXPECT_NE(nullptr, context->twiddleTables[limit]);
    EXPECT_EQ(nullptr, context->largeTwiddleTables[limit]);
    t().fft(nullptr, limit + 1, FFT_INIT);
    EXPECT_EQ(nullptr, context->twiddleTables[limit + 1]);
    EXPECT_NE(nullptr, context->largeTwiddleTables[limit + 1]);

    t().fft(nullptr, tailOrder, FFT_INIT);
    auto* large = static_cast<const FloatComplex*>(context->largeTwiddleTables[tailOrder]);
    ASSERT_NE(nullptr, large);
    const int64_t q = (int64_t{1} << tailOrder) / 4;
    for (int64_t i = 0; i < tailLength / 4; i += 37) {
        const Cd w = rootOfUnity(i, tailLength);
        ASSERT_TRUE(closeFactor(large[q + i].re, w.real())) << "tail entry " << i << " " << large[q + i].re;
        ASSERT_TRUE(closeFactor(large[q + i].im, w.imag())) << "tail entry " << i << " " << large[q + i].im;
    }
    t().fft(nullptr, tailOrder, FFT_RELEASE);
    t().fft(nullptr, limit + 1, FFT_RELEASE);
    EXPECT_EQ(nullptr, context->twiddleTables[limit]);
    EXPECT_EQ(nullptr, context->workBuffers[zeb::fft::kFftWorkBufferSlot]);
}

// ---- Transforms -------------------------------------------------------------------

// Orders through the single-kernel sizes, the first chunked ones and those
// whose blocks take the tail factors; both directions, aligned and 8 mod 16.
TEST_P(FftSimd, MatchesDoublePrecisionTransform) {
    for (int order = 1; order <= 16; ++order) {
        const size_t n = size_t{1} << order;
        const std::vector<FloatComplex> input = randomSamples(n, static_cast<uint32_t>(order));
        for (size_t offset : {size_t{0}, size_t{8}}) {
            EXPECT_TRUE(closeToReference(run(input, order, FFT_FORWARD, offset), input, false, 1.0,
                                         t().tier, order))
                << "offset " << offset;
            EXPECT_TRUE(closeToReference(run(input, order, FFT_INVERSE, offset), input, true,
                                         1.0 / static_cast<double>(n), t().tier, order))
                << "offset " << offset;
        }
        t().fft(nullptr, order, FFT_RELEASE);
    }
}

// The same operations run whatever the buffer's alignment; only the place of
// the working layout differs. Offsets 4 and 12 also take the permutation's
// x87 path.
TEST_P(FftSimd, UnalignedBufferGivesTheAlignedBits) {
    for (int order = 1; order <= 16; ++order) {
        const size_t n = size_t{1} << order;
        const std::vector<FloatComplex> input = randomSamples(n, 100u + static_cast<uint32_t>(order));
        for (int flags : {int{FFT_FORWARD}, int{FFT_INVERSE}, FFT_FORWARD | FFT_OUT_BITREV,
                          FFT_INVERSE | FFT_IN_BITREV | FFT_NO_SCALE}) {
            const std::vector<FloatComplex> aligned = run(input, order, flags, 0);
            for (size_t offset : {size_t{4}, size_t{8}, size_t{12}, size_t{16}}) {
                const std::vector<FloatComplex> shifted = run(input, order, flags, offset);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(bits(aligned[i].re), bits(shifted[i].re))
                        << "tier " << t().tier << " order " << order << " flags " << flags
                        << " offset " << offset << " index " << i << ": " << shifted[i].re
                        << " vs aligned " << aligned[i].re;
                    ASSERT_EQ(bits(aligned[i].im), bits(shifted[i].im))
                        << "tier " << t().tier << " order " << order << " flags " << flags
                        << " offset " << offset << " index " << i << ": " << shifted[i].im
                        << " vs aligned " << aligned[i].im;
                }
            }
        }
        t().fft(nullptr, order, FFT_RELEASE);
    }
}

// The bit-reversed input and output orders are the natural path with the
// permutation left out or applied again: the same bits, moved.
TEST_P(FftSimd, BitReversedOrdersPermuteTheNaturalResult) {
    for (int order : {2, 3, 4, 7, 10, 11, 15}) {
        const size_t n = size_t{1} << order;
        const std::vector<FloatComplex> input = randomSamples(n, 200u + static_cast<uint32_t>(order));
        for (int direction : {FFT_FORWARD, FFT_INVERSE}) {
            const std::vector<FloatComplex> natural = run(input, order, direction, 0);
            const std::vector<FloatComplex> outRev = run(input, order, direction | FFT_OUT_BITREV, 8);
            std::vector<FloatComplex> reversedInput(n);
            for (size_t i = 0; i < n; ++i) reversedInput[reverseBits(static_cast<uint32_t>(i), order)] = input[i];
            const std::vector<FloatComplex> inRev = run(reversedInput, order, direction | FFT_IN_BITREV, 0);
            for (size_t i = 0; i < n; ++i) {
                const size_t r = reverseBits(static_cast<uint32_t>(i), order);
                ASSERT_EQ(bits(natural[i].re), bits(outRev[r].re)) << "order " << order << " index " << i;
                ASSERT_EQ(bits(natural[i].im), bits(outRev[r].im)) << "order " << order << " index " << i;
                ASSERT_EQ(bits(natural[i].re), bits(inRev[i].re)) << "order " << order << " index " << i;
                ASSERT_EQ(bits(natural[i].im), bits(inRev[i].im)) << "order " << order << " index " << i;
            }
        }
        t().fft(nullptr, order, FFT_RELEASE);
    }
}

TEST_P(FftSimd, ForwardThenScaledInverseRestoresTheInput) {
    for (int order = 1; order <= 16; ++order) {
        const size_t n = size_t{1} << order;
        const std::vector<FloatComplex> input = randomSamples(n, 300u + static_cast<uint32_t>(order));
        for (size_t offset : {size_t{0}, size_t{8}}) {
            zebtest::Guarded<FloatComplex> buffer(n, offset);
            buffer.assign(input);
            t().fft(buffer.data(), order, FFT_FORWARD);
            t().fft(buffer.data(), order, FFT_INVERSE);
            ASSERT_TRUE(buffer.intact());
            const double bound = 4.0 * (order + 1) * ldexp(1.0, -24);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(input[i].re, buffer[i].re, bound)
                    << "tier " << t().tier << " order " << order << " offset " << offset << " index " << i;
                ASSERT_NEAR(input[i].im, buffer[i].im, bound)
                    << "tier " << t().tier << " order " << order << " offset " << offset << " index " << i;
            }
        }
        t().fft(nullptr, order, FFT_RELEASE);
    }
}

// n = 8: the 8-point factors are the kernels' own constants, carrying
// 0x3f3504f4 (one unit above the float nearest sqrt(1/2)); for an impulse at
// index 1 each output is exactly one factor, times 1.
TEST_P(FftSimd, EightPointFactorsAreTheKernelConstants) {
    const uint32_t c = 0x3f3504f4u, minusC = 0xbf3504f4u;
    const uint32_t expected[8][2] = {{0x3f800000u, 0x80000000u}, {c, minusC},
                                     {0x00000000u, 0xbf800000u}, {minusC, minusC},
                                     {0xbf800000u, 0x00000000u}, {minusC, c},
                                     {0x80000000u, 0x3f800000u}, {c, c}};
    for (size_t offset : {size_t{0}, size_t{8}}) {
        std::vector<FloatComplex> input(8, FloatComplex{0.0f, 0.0f});
        input[1].re = 1.0f;
        const std::vector<FloatComplex> out = run(input, 3, FFT_FORWARD, offset);
        for (int k = 0; k < 8; ++k) {
            // Signs of zeros follow the arithmetic; compare them as values.
            if ((expected[k][0] & 0x7fffffffu) == 0)
                EXPECT_EQ(0.0f, out[k].re) << "k " << k;
            else
                EXPECT_EQ(expected[k][0], bits(out[k].re)) << "k " << k << " re " << out[k].re;
            if ((expected[k][1] & 0x7fffffffu) == 0)
                EXPECT_EQ(0.0f, out[k].im) << "k " << k;
            else
                EXPECT_EQ(expected[k][1], bits(out[k].im)) << "k " << k << " im " << out[k].im;
        }
    }
}

// n = 4 runs on the x87 in the caller's buffer, as tier 0 does, and never
// touches the work buffer.
TEST_P(FftSimd, FourPointsMatchTierZeroAndLeaveTheWorkBuffer) {
    auto* context = static_cast<zeb::ThreadContext*>(zebTestThreadContext());
    t().fft(nullptr, 2, FFT_INIT);
    auto* work = static_cast<uint32_t*>(context->workBuffers[zeb::fft::kFftWorkBufferSlot]);
    ASSERT_NE(nullptr, work);
    for (int i = 0; i < 64; ++i) work[i] = 0x5A5A5A5Au;
    const std::vector<FloatComplex> input = {{1.5f, -2.25f}, {0.125f, 3.0f}, {-7.0f, 0.5f}, {2.0f, 1.0f}};
    for (int flags : {int{FFT_FORWARD}, FFT_INVERSE | FFT_NO_SCALE}) {
        zebtest::Guarded<FloatComplex> reference(4, 8);
        reference.assign(input);
        zeb::tier0::zebcFft(reference.data(), 2, flags);
        const std::vector<FloatComplex> out = run(input, 2, flags, 8);
        for (int k = 0; k < 4; ++k) {
            EXPECT_LE(ulpDistance(out[k].re, reference[k].re), 1)
                << "flags " << flags << " k " << k << " " << out[k].re << " tier 0 " << reference[k].re;
            EXPECT_LE(ulpDistance(out[k].im, reference[k].im), 1)
                << "flags " << flags << " k " << k << " " << out[k].im << " tier 0 " << reference[k].im;
        }
    }
    EXPECT_TRUE(closeToReference(run(input, 2, FFT_FORWARD, 8), input, false, 1.0, t().tier, 2));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(0x5A5A5A5Au, work[i]) << "work buffer word " << i;
    zeb::tier0::zebcFft(nullptr, 2, FFT_RELEASE);
}

// ---- Bit-reversal permutation ---------------------------------------------------------

// SSE moves on an 8-byte-aligned buffer, x87 moves otherwise, in the table's
// order up to order 12 and in cache-sized blocks from order 13: all carry any
// non-NaN bit pattern unchanged to its bit-reversed position, and the x87 is
// usable afterwards.
TEST_P(FftSimd, PermutationMovesElementsToReversedPositions) {
    auto* context = static_cast<zeb::ThreadContext*>(zebTestThreadContext());
    for (int order : {2, 3, 4, 5, 8, 11, 12, 13, 14}) {
        const size_t n = size_t{1} << order;
        const int32_t* table = zeb::fft::findOrBuildBitRev(context, order);
        ASSERT_NE(nullptr, table);
        for (size_t offset : {size_t{0}, size_t{4}, size_t{8}, size_t{12}}) {
            zebtest::Guarded<FloatComplex> buffer(n, offset);
            for (size_t i = 0; i < n; ++i) {
                // Index in the significand; -0 and subnormals among them.
                buffer[i].re = fromBits(static_cast<uint32_t>(i) | (i % 3 == 0 ? 0x80000000u : 0u));
                buffer[i].im = fromBits(0x3f800000u | static_cast<uint32_t>(i));
            }
            t().permute(buffer.data(), static_cast<intptr_t>(n), table);
            volatile long double a = 1.25L, b = 3.0L;
            EXPECT_EQ(3.75L, a * b) << "x87 unusable after the permutation, offset " << offset;
            ASSERT_TRUE(buffer.intact());
            for (size_t p = 0; p < n; ++p) {
                const uint32_t i = reverseBits(static_cast<uint32_t>(p), order);
                ASSERT_EQ(i | (i % 3 == 0 ? 0x80000000u : 0u), bits(buffer[p].re))
                    << "order " << order << " offset " << offset << " position " << p;
                ASSERT_EQ(0x3f800000u | i, bits(buffer[p].im))
                    << "order " << order << " offset " << offset << " position " << p;
            }
        }
        zeb::fft::releaseBitRev(context, order);
    }
}

}  // namespace
