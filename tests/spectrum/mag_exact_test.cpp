// zebcbMag and its square-root stage bit for bit against literal references
// of the direct loop (x87 squares, sum and root, one rounding), the
// power-spectrum stage (the sum rounded to single) and each tier's root
// stage (x87, or the SSE estimate with one Newton step and the exact root
// for groups it cannot take): every length around the block size, every
// alignment of source and destination, and every x87 precision.
#include <stdint.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../src/spectrum/kernels.h"
#include "sample_sizes.h"
#include "spectrum_reference.h"
#include "zeb_test.h"

namespace {

using spectrumref::MagExpected;

struct Lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

// Parts whose squares and sums stay normal floats (|part| from 2^-60 to
// 2^60), so that every block lane takes the estimate; with `specials`, one
// part in 32 is a zero, an infinity, a NaN, a tiny or a huge value.
std::vector<FloatComplex> randomSamples(size_t n, uint32_t seed, bool specials) {
    static const uint32_t kSpecial[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u,
                                        0x7FC00000u, 0x00000001u, 0x1F000000u, 0x5F800000u};
    Lcg lcg{seed};
    std::vector<FloatComplex> v(n);
    std::vector<uint32_t> parts(2 * n);
    for (uint32_t& b : parts) {
        const uint32_t r = lcg.next();
        b = specials && (r & 31) == 0 ? kSpecial[(r >> 5) % 8]
                                      : ((r >> 31) << 31) | ((67 + (r >> 5) % 120) << 23) | (lcg.next() >> 9);
    }
    memcpy(v.data(), parts.data(), n * sizeof(FloatComplex));
    return v;
}

std::string hex(uint32_t b) {
    std::ostringstream s;
    s << __builtin_bit_cast(float, b) << " (0x" << std::hex << b << ")";
    return s.str();
}

class MagExact : public zebtest::TierTest {
  protected:
    ::testing::AssertionResult matches(const std::vector<FloatComplex>& in, size_t srcOffset,
                                       size_t dstOffset) const {
        const int32_t n = static_cast<int32_t>(in.size());
        zebtest::Guarded<FloatComplex> src(n, srcOffset);
        zebtest::Guarded<float> mag(n, dstOffset);
        memcpy(src.data(), in.data(), n * sizeof(FloatComplex));
        zebcbMag(src.data(), mag.data(), n);
        if (!mag.intact()) return ::testing::AssertionFailure() << "n " << n << ": wrote outside the vector";
        std::vector<uint32_t> got(n);
        memcpy(got.data(), mag.data(), n * sizeof(float));
        const std::vector<MagExpected> want = spectrumref::magnitude(tier(), in);
        for (int32_t k = 0; k < n; ++k)
            if (got[k] != want[k].value && got[k] != want[k].alternative)
                return ::testing::AssertionFailure()
                       << "tier " << tier() << ", n " << n << ", offsets " << srcOffset << "/" << dstOffset
                       << ", sample " << k << " (" << hex(__builtin_bit_cast(uint32_t, in[k].re)) << ", "
                       << hex(__builtin_bit_cast(uint32_t, in[k].im)) << "): got " << hex(got[k]) << ", expected "
                       << hex(want[k].value)
                       << (want[k].alternative != want[k].value ? " or " + hex(want[k].alternative) : "");
        return ::testing::AssertionSuccess();
    }
};

TEST_P(MagExact, OrdinarySamplesAtEveryLengthAndAlignmentBitForBit) {
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 300; ++n) lengths.push_back(n);
    for (size_t n : {383, 384, 385, 1000, 4097}) lengths.push_back(n);
    for (size_t dstOffset : {0u, 4u, 8u, 12u, 16u, 20u, 2u})
        for (size_t n : lengths) {
            if (dstOffset != 0 && n % 7 != 0 && n != 129 && n != 257) continue;
            ASSERT_TRUE(matches(randomSamples(n, static_cast<uint32_t>(n + 1000 * dstOffset), false),
                                dstOffset % 8, dstOffset));
        }
    // A long vector: many blocks, each with its own grouping of lanes.
    ASSERT_TRUE(matches(randomSamples(zebtest::sampleCount(1 << 20, 1 << 12), 42, false), 0, 4));
}

TEST_P(MagExact, SpecialSamplesInBlocksAndInTheDirectLoopBitForBit) {
    for (size_t dstOffset : {0u, 4u, 8u, 12u})
        for (size_t n : {1u, 7u, 128u, 129u, 255u, 256u, 300u, 1031u})
            for (uint32_t seed = 0; seed < 8; ++seed)
                ASSERT_TRUE(matches(randomSamples(n, seed * 31 + static_cast<uint32_t>(n), true), 0, dstOffset));
}

TEST_P(MagExact, BitForBitAtEveryX87Precision) {
    for (int precision : {24, 53, 64}) {
        SCOPED_TRACE("x87 precision " + std::to_string(precision));
        for (size_t n : {5u, 128u, 129u, 300u, 1000u}) {
            const std::vector<FloatComplex> in = randomSamples(n, 5u * precision + static_cast<uint32_t>(n), n == 300);
            ::testing::AssertionResult result = ::testing::AssertionSuccess();
            {
                const zebtest::x87::PrecisionScope scope(precision);
                result = matches(in, 0, 4);
            }
            ASSERT_TRUE(result);
        }
    }
}

// The root stage on its own, where the test chooses both alignments: the
// peeled elements, the four-element step that aligns the source, the main
// loop with each of the four source offsets and the tails.
TEST_P(MagExact, RootStageAtEveryAlignmentBitForBit) {
    const auto sqrt2 = tier() == 4 ? zeb::tier4::zebsbSqrt2 : tier() == 5 ? zeb::tier5::zebsbSqrt2 : zeb::tier0::zebsbSqrt2;
    Lcg lcg{77};
    for (size_t srcOffset = 0; srcOffset < 32; srcOffset += 4)
        for (size_t dstOffset : {0u, 4u, 8u, 12u, 16u, 28u, 1u, 2u})
            for (size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 15u, 16u, 17u, 23u, 40u, 128u, 131u}) {
                zebtest::Guarded<float> src(n, srcOffset + (dstOffset == 2 ? 2 : 0));
                zebtest::Guarded<float> dst(n, dstOffset);
                std::vector<uint32_t> in(n);
                for (uint32_t& b : in) b = 0x00800000u + lcg.next() % (0x7F800000u - 0x00800000u);
                memcpy(src.data(), in.data(), n * sizeof(float));
                sqrt2(src.data(), dst.data(), static_cast<int32_t>(n));
                ASSERT_TRUE(dst.intact()) << "tier " << tier() << " n " << n;
                std::vector<uint32_t> got(n);
                memcpy(got.data(), dst.data(), n * sizeof(float));
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t want = tier() == 0 ? spectrumref::x87Root(in[i]) : spectrumref::newtonRoot(in[i]);
                    ASSERT_EQ(got[i], want) << "tier " << tier() << ", n " << n << ", offsets " << srcOffset << "/"
                                            << dstOffset << ", index " << i << ", input " << hex(in[i]);
                }
            }
}

ZEB_INSTANTIATE_TIERS(MagExact);

}  // namespace
