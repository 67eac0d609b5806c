// zebcbMag and its square-root stage bit for bit against literal references
// of the direct loop (x87 squares, sum and root, one rounding), the
// power-spectrum stage (the sum rounded to single) and each tier's root
// stage (x87, or the SSE estimate with one Newton step and the exact root
// for groups it cannot take, grouped as the addresses decide): every length
// around the block size, every alignment of source and destination, every
// x87 precision, every stack depth of the caller, and squares on both sides
// of each edge between the lanes the estimate takes and those it cannot.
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
        return sameBits(in, got, spectrumref::magnitude(tier(), in, mag.data()),
                        "offsets " + std::to_string(srcOffset) + "/" + std::to_string(dstOffset));
    }

    ::testing::AssertionResult sameBits(const std::vector<FloatComplex>& in, const std::vector<uint32_t>& got,
                                        const std::vector<uint32_t>& want, const std::string& where) const {
        for (size_t k = 0; k < in.size(); ++k)
            if (got[k] != want[k])
                return ::testing::AssertionFailure()
                       << "tier " << tier() << ", n " << in.size() << ", " << where << ", sample " << k << " ("
                       << hex(__builtin_bit_cast(uint32_t, in[k].re)) << ", "
                       << hex(__builtin_bit_cast(uint32_t, in[k].im)) << "): got " << hex(got[k])
                       << ", expected " << hex(want[k]);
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

// Calls zebcbMag with `depth` blocks of 8 bytes more of this thread's stack
// in use (the allocation keeps the ABI's alignment, so the call's frame
// moves in steps of that alignment).
__attribute__((noinline)) void magnitudeAtDepth(int depth, const FloatComplex* src, float* mag, int32_t n) {
    volatile char* pad = static_cast<volatile char*>(__builtin_alloca(8 * static_cast<size_t>(depth) + 1));
    pad[0] = 1;
    zebcbMag(src, mag, n);
    pad[0] = pad[0] + 1;  // the block stays in use across the call
}

// A block whose fifth square overflows: the lanes that share its group take
// the exact root, the others the estimate, which differ for this sample.
TEST_P(MagExact, SameBitsFromEveryStackDepth) {
    const FloatComplex ordinary{__builtin_bit_cast(float, 0x3f1e76f8u), __builtin_bit_cast(float, 0x3e5db4fcu)};
    const uint32_t square = spectrumref::squaredMagnitude(ordinary);
    if (tier() != 0) {
        ASSERT_NE(spectrumref::newtonRoot(square), zebtest::sse::sqrt(square))
            << "the sample no longer tells the roots apart";
    }
    std::vector<FloatComplex> in(129, ordinary);
    in[4] = FloatComplex{18446744073709551616.0f, 0.0f};
    for (size_t dstOffset : {0u, 4u, 8u, 12u}) {
        zebtest::Guarded<FloatComplex> src(in.size(), 0);
        zebtest::Guarded<float> mag(in.size(), dstOffset);
        memcpy(src.data(), in.data(), in.size() * sizeof(FloatComplex));
        const std::vector<uint32_t> want = spectrumref::magnitude(tier(), in, mag.data());
        for (int depth = 0; depth < 32; ++depth) {
            memset(mag.data(), 0, in.size() * sizeof(float));
            magnitudeAtDepth(depth, src.data(), mag.data(), static_cast<int32_t>(in.size()));
            std::vector<uint32_t> got(in.size());
            memcpy(got.data(), mag.data(), in.size() * sizeof(float));
            ASSERT_TRUE(sameBits(in, got, want,
                                 "destination offset " + std::to_string(dstOffset) + ", stack depth " +
                                     std::to_string(8 * depth) + " bytes"));
        }
    }
}

// Each edge between the values the estimate takes (positive, normal, finite)
// and those that send their group to the exact root, as a value just on each
// side. The reference's own test must agree with this table, and the stage's
// must agree with the reference at every position of a group.
struct LaneEdge {
    uint32_t bits;
    bool ordinary;
    const char* what;
};
constexpr LaneEdge kLaneEdges[] = {
    {0x00000000u, false, "+0"},
    {0x80000000u, false, "-0"},
    {0x00000001u, false, "smallest subnormal"},
    {0x007FFFFFu, false, "largest subnormal"},
    {0x00800000u, true, "smallest normal"},
    {0x00800001u, true, "next normal"},
    {0x7F7FFFFEu, true, "below the largest finite"},
    {0x7F7FFFFFu, true, "largest finite"},
    {0x7F800000u, false, "+inf"},
    {0x7F800001u, false, "signalling NaN"},
    {0x7FC00000u, false, "quiet NaN"},
    {0x7FFFFFFFu, false, "NaN, every payload bit"},
};

// Ordinary values whose estimate with its Newton step is not the correctly
// rounded root, so that each lane shows which way its group went (in tier
// 0, which has one way and may run without SSE, any ordinary values).
bool tellsTheRootsApart(int tier, uint32_t x) {
    return tier == 0 || spectrumref::newtonRoot(x) != zebtest::sse::sqrt(x);
}

std::vector<uint32_t> tellingValues(int tier, size_t count, uint32_t seed) {
    Lcg lcg{seed};
    std::vector<uint32_t> values;
    while (values.size() < count) {
        const uint32_t x = 0x00800000u + lcg.next() % (0x7F800000u - 0x00800000u);
        if (tellsTheRootsApart(tier, x)) values.push_back(x);
    }
    return values;
}

TEST_P(MagExact, RootStageTellsTheLanesApartAtEachEdgeBitForBit) {
    const auto sqrt2 = tier() == 4 ? zeb::tier4::zebsbSqrt2 : tier() == 5 ? zeb::tier5::zebsbSqrt2 : zeb::tier0::zebsbSqrt2;
    constexpr size_t n = 27;  // a peel, eights and every tail at some alignment
    const std::vector<uint32_t> telling = tellingValues(tier(), n, 1234);
    for (const LaneEdge& edge : kLaneEdges) {
        ASSERT_EQ(spectrumref::ordinaryForEstimate(edge.bits), edge.ordinary) << edge.what;
        for (size_t srcOffset = 0; srcOffset < 32; srcOffset += 4)
            for (size_t dstOffset : {0u, 4u, 8u, 12u, 16u, 2u})
                for (size_t position = 0; position < n; ++position) {
                    std::vector<uint32_t> in = telling;
                    in[position] = edge.bits;
                    zebtest::Guarded<float> src(n, srcOffset + (dstOffset == 2 ? 2 : 0));
                    zebtest::Guarded<float> dst(n, dstOffset);
                    memcpy(src.data(), in.data(), n * sizeof(float));
                    sqrt2(src.data(), dst.data(), static_cast<int32_t>(n));
                    ASSERT_TRUE(dst.intact());
                    std::vector<uint32_t> want(n);
                    if (tier() == 0)
                        for (size_t i = 0; i < n; ++i) want[i] = spectrumref::x87Root(in[i]);
                    else
                        want = spectrumref::sseRootStage(in, reinterpret_cast<uintptr_t>(src.data()),
                                                         reinterpret_cast<uintptr_t>(dst.data()));
                    for (size_t i = 0; i < n; ++i) {
                        uint32_t got;
                        memcpy(&got, dst.data() + i, 4);
                        ASSERT_EQ(got, want[i]) << "tier " << tier() << ", " << edge.what << " at " << position
                                                << ", offsets " << srcOffset << "/" << dstOffset << ", index " << i
                                                << ", input " << hex(in[i]);
                    }
                }
    }
}

// The same edges as squares formed inside a block: a sample whose square is
// exactly the smallest normal, one whose square rounds to the largest
// subnormal, to the largest finite value, or overflows.
TEST_P(MagExact, SquaresAtEachEdgeInsideABlockBitForBit) {
    struct EdgeSample {
        uint32_t re, im, square;
        const char* what;
    };
    static const EdgeSample kSamples[] = {
        {0x00000000u, 0x00000000u, 0x00000000u, "zero"},
        {0x1FFFFFFFu, 0x00000000u, 0x007FFFFFu, "largest subnormal square"},
        {0x20000000u, 0x00000000u, 0x00800000u, "smallest normal square"},
        {0x5F7FFFFFu, 0x59800000u, 0x7F7FFFFFu, "largest finite square"},
        {0x5F800000u, 0x00000000u, 0x7F800000u, "square overflows"},
        {0x7FC00000u, 0x3F800000u, 0x7FC00000u, "NaN"},
    };
    // Ordinary samples whose squares tell the roots apart.
    std::vector<FloatComplex> base;
    Lcg lcg{99};
    while (base.size() < 300) {
        const FloatComplex z{__builtin_bit_cast(float, 0x3F000000u + (lcg.next() >> 8)),
                             __builtin_bit_cast(float, 0x3E000000u + (lcg.next() >> 8))};
        if (tellsTheRootsApart(tier(), spectrumref::squaredMagnitude(z))) base.push_back(z);
    }
    for (const EdgeSample& e : kSamples) {
        const FloatComplex sample{__builtin_bit_cast(float, e.re), __builtin_bit_cast(float, e.im)};
        ASSERT_EQ(spectrumref::squaredMagnitude(sample), e.square) << e.what;
        for (size_t dstOffset : {0u, 4u, 8u, 12u})
            for (size_t position : {0u, 3u, 4u, 7u, 8u, 11u, 12u, 120u, 123u, 124u, 127u, 128u, 131u, 255u, 256u}) {
                std::vector<FloatComplex> in = base;
                in[position] = sample;
                ASSERT_TRUE(matches(in, 0, dstOffset)) << e.what << " at " << position;
            }
    }
}

ZEB_INSTANTIATE_TIERS(MagExact);

}  // namespace
