// zebcWinHann bit for bit against literal references of the three methods
// (tier 0, the SSE tiers' short-window kernel up to 640 samples and their
// long-window kernel above): every length from 3 to 700, longer windows, the
// 640/641 switch, aligned and unaligned vectors, special values among the
// samples, odd windows' middle samples, and every x87 precision.
#include <stdint.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "sample_sizes.h"
#include "spectrum_reference.h"
#include "zeb_test.h"

namespace {

using spectrumref::floatOf;

// A 32-bit linear congruential stream: the same samples on every platform.
struct Lcg {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

// Random parts over a wide range of magnitudes and both signs; one in 64 is
// a special value (zeros, infinities, quiet and signalling NaNs, subnormals).
std::vector<FloatComplex> randomSamples(int32_t n, uint32_t seed) {
    static const uint32_t specials[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u,
                                        0x7FC00000u, 0x7F800001u, 0x00000001u, 0x807FFFFFu};
    Lcg lcg{seed};
    std::vector<FloatComplex> v(n);
    for (FloatComplex& z : v) {
        float* parts[2] = {&z.re, &z.im};
        for (float* p : parts) {
            const uint32_t r = lcg.next();
            const uint32_t b = (r & 63) == 0 ? specials[(r >> 6) % 8]
                                             : ((r >> 31) << 31) | ((97 + (r >> 6) % 60) << 23) | (lcg.next() >> 9);
            memcpy(p, &b, sizeof b);
        }
    }
    return v;
}

std::string describe(uint32_t b) {
    std::ostringstream s;
    s << floatOf(b) << " (0x" << std::hex << b << ")";
    return s.str();
}

void setPart(FloatComplex& z, int part, uint32_t b) { memcpy(part ? &z.im : &z.re, &b, sizeof b); }

class HannExact : public zebtest::TierTest {
  protected:
    // Windows `in` with the export (at `offset` bytes past a 32-byte
    // boundary) and with the reference; true when every part matches.
    ::testing::AssertionResult matches(const std::vector<FloatComplex>& in, size_t offset) const {
        const int32_t n = static_cast<int32_t>(in.size());
        // Copied and compared as bytes: on i686 a float copied through the
        // x87 would lose a signalling NaN on the way.
        zebtest::Guarded<FloatComplex> buffer(n, offset);
        memcpy(buffer.data(), in.data(), n * sizeof(FloatComplex));
        zebcWinHann(buffer.data(), n);
        std::vector<FloatComplex> want = in;
        spectrumref::hann(tier(), want);
        if (!buffer.intact()) return ::testing::AssertionFailure() << "n " << n << ": wrote outside the vector";
        std::vector<uint32_t> got(2 * n), expected(2 * n), input(2 * n);
        memcpy(got.data(), buffer.data(), n * sizeof(FloatComplex));
        memcpy(expected.data(), want.data(), n * sizeof(FloatComplex));
        memcpy(input.data(), in.data(), n * sizeof(FloatComplex));
        for (int32_t i = 0; i < 2 * n; ++i)
            if (got[i] != expected[i])
                return ::testing::AssertionFailure()
                       << "tier " << tier() << ", n " << n << ", offset " << offset << ", sample " << i / 2
                       << (i % 2 ? " im" : " re") << ": input " << describe(input[i]) << ", got "
                       << describe(got[i]) << ", expected " << describe(expected[i]);
        return ::testing::AssertionSuccess();
    }
};

TEST_P(HannExact, EveryLengthUpTo700AndLongWindowsBitForBit) {
    std::vector<int32_t> lengths;
    for (int32_t n = 3; n <= 700; ++n) lengths.push_back(n);
    for (int32_t n : {1000, 1023, 1024, 1025, 2047, 4095, 4096, 10001}) lengths.push_back(n);
    if (!zebtest::slowEnvironment())
        for (int32_t n : {65536, 65537, 1000003}) lengths.push_back(n);
    // Offset 0 with even n takes the short kernel's aligned accesses.
    for (size_t offset : {0u, 8u, 4u})
        for (int32_t n : lengths) {
            if (offset != 0 && n > 1100 && n != 4095) continue;
            ASSERT_TRUE(matches(randomSamples(n, static_cast<uint32_t>(n * 3 + offset)), offset));
        }
}

TEST_P(HannExact, AroundTheKernelSwitchBitForBit) {
    // 640 is the last short window of the SSE tiers, 641 the first long one;
    // tier 0 has a single method throughout.
    for (int32_t n = 630; n <= 650; ++n)
        for (uint32_t seed = 0; seed < 4; ++seed) ASSERT_TRUE(matches(randomSamples(n, seed * 1000 + n), 0));
}

TEST_P(HannExact, OddWindowsMiddleAndEndSamplesBitForBit) {
    // Values that show every scaling of the middle sample: a signalling NaN,
    // the largest finite, a subnormal and numbers with full significands.
    const uint32_t middles[] = {0x7F800001u, 0x7F7FFFFFu, 0x00000003u, 0x3FFFFFFFu, 0xC0B504F3u, 0x80800001u};
    for (int32_t n = 3; n <= 2049; n += (n < 41 ? 2 : 64))
        for (uint32_t middle : middles) {
            std::vector<FloatComplex> in = randomSamples(n, 99u + n);
            setPart(in[(n - 1) / 2], 0, middle);
            setPart(in[(n - 1) / 2], 1, middle ^ 0x80000000u);
            setPart(in[0], 0, middle);
            setPart(in[n - 1], 1, middle);
            ASSERT_TRUE(matches(in, 0));
        }
}

// The x87 steps (all of tier 0, the recurrences and x87 weights of the SSE
// tiers) follow the precision control in force: the window matches its
// reference at 24, 53 and 64 bits, and the control word is left as it was.
TEST_P(HannExact, BitForBitAtEveryX87Precision) {
    std::vector<int32_t> lengths;
    for (int32_t n = 3; n <= 80; ++n) lengths.push_back(n);
    for (int32_t n : {255, 256, 257, 639, 640, 641, 642, 1001, 4096, 4097}) lengths.push_back(n);
    for (int precision : {24, 53, 64}) {
        SCOPED_TRACE("x87 precision " + std::to_string(precision));
        for (int32_t n : lengths) {
            const std::vector<FloatComplex> in = randomSamples(n, 7u * n + precision);
            ::testing::AssertionResult result = ::testing::AssertionSuccess();
            uint16_t before, after;
            {
                const zebtest::x87::PrecisionScope scope(precision);
                before = zebtest::x87::controlWord();
                result = matches(in, n % 2 ? 8 : 0);
                after = zebtest::x87::controlWord();
            }
            ASSERT_TRUE(result);
            ASSERT_EQ(after, before) << "n " << n;
        }
    }
}

ZEB_INSTANTIATE_TIERS(HannExact);

}  // namespace
