// Fill, zero and copy in every tier: the words written are the exact bit
// patterns, at every alignment and on both sides of every length threshold,
// and nothing outside the vector is touched.
#include <string>
#include <vector>

#include "arith_reference.h"

namespace {

using arithtest::kMarker;
using arithtest::sourceWord;
using arithtest::specialPatterns;
using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;

// Floats the SSE alignment head writes before the destination is on a
// 16-byte boundary, for a vector starting `offset` bytes past one.
size_t headFloats(size_t offset) { return ((16 - offset % 16) % 16) / 4; }

std::vector<size_t> smallLengths() {
    std::vector<size_t> lengths;
    for (size_t n = 1; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(63);
    lengths.push_back(64);
    lengths.push_back(65);
    return lengths;
}

void markAll(const Guarded<float>& buffer) {
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = fromBits(kMarker);
}

// Compares `count` words at `got` with `expected(i)`; reports the first
// difference only.
template <typename Expected>
::testing::AssertionResult wordsEqual(const float* got, size_t count, Expected expected) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t want = expected(i);
        if (bits(got[i]) != want)
            return ::testing::AssertionFailure()
                   << "float index " << i << ": got " << arithtest::hexBits(got[i]) << ", expected "
                   << arithtest::hexWord(want);
    }
    return ::testing::AssertionSuccess();
}

// Calls with a float argument given by its pattern. On 32-bit x86 the float
// travels in a 4-byte stack cell, and this test's own compiler might push it
// through the x87, which quiets a signalling NaN before the library sees it;
// the cell is therefore filled as an integer there.
#if defined(__i386__)
typedef void(ZEBAPI* SetByCell)(uint32_t, float*, int32_t);
typedef void(ZEBAPI* ComplexSetByCells)(uint32_t, uint32_t, FloatComplex*, int32_t);
typedef void (*AnyFunction)();
void setPattern(uint32_t pattern, float* dst, int32_t n) {
    reinterpret_cast<SetByCell>(reinterpret_cast<AnyFunction>(zebsbSet))(pattern, dst, n);
}
void setComplexPattern(uint32_t re, uint32_t im, FloatComplex* dst, int32_t n) {
    reinterpret_cast<ComplexSetByCells>(reinterpret_cast<AnyFunction>(zebcbSet))(re, im, dst, n);
}
#else
void setPattern(uint32_t pattern, float* dst, int32_t n) { zebsbSet(fromBits(pattern), dst, n); }
void setComplexPattern(uint32_t re, uint32_t im, FloatComplex* dst, int32_t n) {
    zebcbSet(fromBits(re), fromBits(im), dst, n);
}
#endif

class ArithFill : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(ArithFill);

TEST_P(ArithFill, SetWritesThePatternAtEveryAlignmentAndLength) {
    for (size_t offset = 0; offset < 32; offset += 4) {
        std::vector<size_t> lengths = smallLengths();
        // Around the streaming threshold: 4112 floats after the head stay
        // cached, 4113 stream.
        for (size_t r = 4110; r <= 4116; ++r) lengths.push_back(headFloats(offset) + r);
        lengths.push_back(headFloats(offset) + 4113 + 15);
        for (size_t n : lengths) {
            const uint32_t pattern = specialPatterns()[n % specialPatterns().size()];
            Guarded<float> dst(n, offset);
            markAll(dst);
            setPattern(pattern, dst.data(), static_cast<int32_t>(n));
            ASSERT_TRUE(wordsEqual(dst.data(), n, [&](size_t) { return pattern; }))
                << "tier " << tier() << ", offset " << offset << ", n " << n;
            ASSERT_TRUE(dst.intact()) << "tier " << tier() << ", offset " << offset << ", n " << n;
        }
    }
}

TEST_P(ArithFill, SetKeepsEverySpecialPatternBitForBit) {
    for (uint32_t pattern : specialPatterns()) {
        Guarded<float> dst(37, 4);
        markAll(dst);
        setPattern(pattern, dst.data(), 37);
        EXPECT_TRUE(wordsEqual(dst.data(), 37, [&](size_t) { return pattern; }))
            << "tier " << tier() << ", pattern " << arithtest::hexWord(pattern);
        EXPECT_TRUE(dst.intact());
    }
}

TEST_P(ArithFill, ComplexSetWritesBothPartsAtEveryAlignment) {
    for (size_t offset = 0; offset < 32; offset += 4) {
        std::vector<size_t> lengths = smallLengths();
        for (size_t n = 2054; n <= 2060; ++n) lengths.push_back(n);
        for (size_t n : lengths) {
            const uint32_t re = specialPatterns()[n % specialPatterns().size()];
            const uint32_t im = specialPatterns()[(n + 3) % specialPatterns().size()];
            Guarded<float> dst(2 * n, offset);
            markAll(dst);
            setComplexPattern(re, im, reinterpret_cast<FloatComplex*>(dst.data()),
                              static_cast<int32_t>(n));
            ASSERT_TRUE(wordsEqual(dst.data(), 2 * n, [&](size_t i) { return i % 2 ? im : re; }))
                << "tier " << tier() << ", offset " << offset << ", n " << n;
            ASSERT_TRUE(dst.intact()) << "tier " << tier() << ", offset " << offset << ", n " << n;
        }
    }
}

TEST_P(ArithFill, ZeroWritesPositiveZeroAtEveryAlignmentAndLength) {
    for (size_t offset = 0; offset < 32; offset += 4) {
        std::vector<size_t> lengths = smallLengths();
        // 2n floats: for every head these lengths put 4112 and 4113 floats,
        // or 4111 and 4114, after it.
        for (size_t n = 2054; n <= 2060; ++n) lengths.push_back(n);
        for (size_t n : lengths) {
            Guarded<float> dst(2 * n, offset);
            markAll(dst);
            zebcbZero(reinterpret_cast<FloatComplex*>(dst.data()), static_cast<int32_t>(n));
            ASSERT_TRUE(wordsEqual(dst.data(), 2 * n, [](size_t) { return 0u; }))
                << "tier " << tier() << ", offset " << offset << ", n " << n;
            ASSERT_TRUE(dst.intact()) << "tier " << tier() << ", offset " << offset << ", n " << n;
        }
    }
}

TEST_P(ArithFill, ThreeFloatsBeforeABoundaryAreAllThatIsWritten) {
    Guarded<float> dst(3, 4);
    markAll(dst);
    zebsbSet(2.5f, dst.data(), 3);
    EXPECT_TRUE(wordsEqual(dst.data(), 3, [](size_t) { return bits(2.5f); }));
    EXPECT_TRUE(dst.intact());
}

class ArithCopy : public zebtest::TierTest {};
ZEB_INSTANTIATE_TIERS(ArithCopy);

// Every destination alignment against every source alignment: after the
// head the source may be 16-byte, 8-byte or only 4-byte aligned, and the
// count after the head on either side of the streaming threshold.
TEST_P(ArithCopy, RealCopyMovesEveryWordAtEveryAlignmentPair) {
    for (size_t dstOffset = 0; dstOffset < 32; dstOffset += 4) {
        for (size_t srcOffset = 0; srcOffset < 32; srcOffset += 4) {
            std::vector<size_t> lengths = smallLengths();
            const size_t head = headFloats(dstOffset);
            for (size_t r : {2063u, 2064u, 2065u, 2066u, 2065u + 15u}) lengths.push_back(head + r);
            for (size_t n : lengths) {
                const uint32_t salt = static_cast<uint32_t>(n + dstOffset + srcOffset);
                Guarded<float> src(n, srcOffset), dst(n, dstOffset);
                for (size_t i = 0; i < n; ++i) src[i] = fromBits(sourceWord(i, salt));
                markAll(dst);
                zebsbCopy(src.data(), dst.data(), static_cast<int32_t>(n));
                ASSERT_TRUE(
                    wordsEqual(dst.data(), n, [&](size_t i) { return sourceWord(i, salt); }))
                    << "tier " << tier() << ", dst offset " << dstOffset << ", src offset "
                    << srcOffset << ", n " << n;
                ASSERT_TRUE(wordsEqual(src.data(), n, [&](size_t i) {
                    return sourceWord(i, salt);
                })) << "source changed";
                ASSERT_TRUE(dst.intact() && src.intact())
                    << "tier " << tier() << ", dst offset " << dstOffset << ", src offset "
                    << srcOffset << ", n " << n;
            }
        }
    }
}

TEST_P(ArithCopy, ComplexCopyMovesEveryWordAtEveryAlignmentPair) {
    for (size_t dstOffset = 0; dstOffset < 32; dstOffset += 4) {
        for (size_t srcOffset = 0; srcOffset < 32; srcOffset += 4) {
            std::vector<size_t> lengths = smallLengths();
            // 2n floats: 2064 and 2065 (or 2063 and 2066) after every head.
            for (size_t n = 1030; n <= 1036; ++n) lengths.push_back(n);
            for (size_t n : lengths) {
                const uint32_t salt = static_cast<uint32_t>(3 * n + dstOffset + srcOffset);
                Guarded<float> src(2 * n, srcOffset), dst(2 * n, dstOffset);
                for (size_t i = 0; i < 2 * n; ++i) src[i] = fromBits(sourceWord(i, salt));
                markAll(dst);
                zebcbCopy(reinterpret_cast<const FloatComplex*>(src.data()),
                          reinterpret_cast<FloatComplex*>(dst.data()), static_cast<int32_t>(n));
                ASSERT_TRUE(
                    wordsEqual(dst.data(), 2 * n, [&](size_t i) { return sourceWord(i, salt); }))
                    << "tier " << tier() << ", dst offset " << dstOffset << ", src offset "
                    << srcOffset << ", n " << n;
                ASSERT_TRUE(dst.intact() && src.intact())
                    << "tier " << tier() << ", dst offset " << dstOffset << ", src offset "
                    << srcOffset << ", n " << n;
            }
        }
    }
}

TEST_P(ArithCopy, CopyOntoItselfLeavesTheVectorUnchanged) {
    for (size_t offset = 0; offset < 32; offset += 4) {
        for (size_t n : {1u, 3u, 7u, 17u, 100u, 2070u, 5000u}) {
            const uint32_t salt = static_cast<uint32_t>(n + offset);
            Guarded<float> v(2 * n, offset);
            for (size_t i = 0; i < 2 * n; ++i) v[i] = fromBits(sourceWord(i, salt));
            zebsbCopy(v.data(), v.data(), static_cast<int32_t>(2 * n));
            EXPECT_TRUE(wordsEqual(v.data(), 2 * n, [&](size_t i) { return sourceWord(i, salt); }))
                << "tier " << tier() << ", zebsbCopy, offset " << offset << ", n " << 2 * n;
            FloatComplex* c = reinterpret_cast<FloatComplex*>(v.data());
            zebcbCopy(c, c, static_cast<int32_t>(n));
            EXPECT_TRUE(wordsEqual(v.data(), 2 * n, [&](size_t i) { return sourceWord(i, salt); }))
                << "tier " << tier() << ", zebcbCopy, offset " << offset << ", n " << n;
            EXPECT_TRUE(v.intact());
        }
    }
}

}  // namespace
