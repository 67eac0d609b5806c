// zebsMax and zebsMin in every tier.
#include <math.h>

#include "guard_pages.h"
#include "vec_test_support.h"

namespace {

using namespace vectest;
using zebtest::bits;
using zebtest::fromBits;
using zebtest::Guarded;

// Tier 0's scan: the maximum replaces only on an ordered "greater", the
// minimum unless the element is ordered "greater or equal".
float scanMax(const float* v, int len) {
    float m = v[0];
    for (int i = 0; i < len; ++i)
        if (static_cast<double>(v[i]) > static_cast<double>(m)) m = v[i];
    return m;
}
float scanMin(const float* v, int len) {
    float m = v[0];
    for (int i = 1; i < len; ++i)
        if (!(static_cast<double>(v[i]) >= static_cast<double>(m))) m = v[i];
    return m;
}

// The order in which the SSE tiers combine elements, element by element in
// scalar code: op(acc, x) = acc > x ? acc : x (maximum) or acc < x ? acc : x
// (minimum), which gives x when either is NaN or both are equal. Four lanes
// seeded with vec[0]; single steps to a 16-byte boundary on lane 0; a four-
// lane step to a 32-byte boundary; four accumulators over 16-element blocks;
// four-lane steps; the lanes reduced as op(op(A0,A2), op(A1,A3)); single
// steps for the rest.
struct SseOrder {
    bool isMax;

    float op(float acc, float x) const {
        const double a = acc, b = x;
        return (isMax ? a > b : a < b) ? acc : x;
    }
    void lanes(float* acc, const float* x) const {
        for (int k = 0; k < 4; ++k) acc[k] = op(acc[k], x[k]);
    }

    float operator()(const float* v, int len) const {
        const uintptr_t base = reinterpret_cast<uintptr_t>(v);
        auto offAlignment = [&](int i, uintptr_t bytes) { return (base + 4u * i) % bytes != 0; };
        float a[4] = {v[0], v[0], v[0], v[0]};
        int i = 0, r = len;
        bool reduce = true;
        if (base % 4 != 0) {
            for (; r >= 4; r -= 4, i += 4) lanes(a, v + i);
        } else {
            while (offAlignment(i, 16)) {
                a[0] = op(a[0], v[i++]);
                if (--r == 0) return a[0];
            }
            if (offAlignment(i, 32)) {
                if (r >= 4) {
                    lanes(a, v + i);
                    i += 4, r -= 4;
                } else {
                    reduce = false;
                }
            }
            if (reduce && r >= 16) {
                float acc[4][4];
                for (int k = 0; k < 4; ++k) memcpy(acc[k], a, sizeof a);
                for (; r >= 16; r -= 16, i += 16)
                    for (int k = 0; k < 4; ++k) lanes(acc[k], v + i + 4 * k);
                lanes(acc[0], acc[2]);
                lanes(acc[1], acc[3]);
                lanes(acc[0], acc[1]);
                memcpy(a, acc[0], sizeof a);
            }
            if (reduce)
                for (; r >= 4; r -= 4, i += 4) lanes(a, v + i);
        }
        if (reduce) a[0] = op(op(a[0], a[2]), op(a[1], a[3]));
        for (; r > 0; --r) a[0] = op(a[0], v[i++]);
        return a[0];
    }
};

class VecExtrema : public zebtest::TierTest {
  protected:
    // What this tier returns for data with NaNs or zeros of both signs.
    uint32_t expectedMax(const float* v, int len) const {
        return bits(tier() == 0 ? scanMax(v, len) : SseOrder{true}(v, len));
    }
    uint32_t expectedMin(const float* v, int len) const {
        return bits(tier() == 0 ? scanMin(v, len) : SseOrder{false}(v, len));
    }
};
ZEB_INSTANTIATE_TIERS(VecExtrema);

TEST_P(VecExtrema, SmallExample) {
    const float v[5] = {3.0f, -1.0f, 7.0f, 7.0f, 2.0f};
    EXPECT_EQ(zebsMax(v, 5), 7.0f) << "tier " << tier();
    EXPECT_EQ(zebsMin(v, 5), -1.0f) << "tier " << tier();
}

TEST_P(VecExtrema, OneElementAtEveryAlignment) {
    for (uint32_t value : {0x3F800000u, 0xC2C80000u, kMinusZero, kPlusInf, 0x00000001u}) {
        for (size_t offset = 0; offset < 32; ++offset) {
            Guarded<uint32_t> buf(1, offset);
            buf[0] = value;
            const float* v = reinterpret_cast<const float*>(buf.data());
            EXPECT_EQ(bits(zebsMax(v, 1)), value) << "tier " << tier() << " offset " << offset;
            EXPECT_EQ(bits(zebsMin(v, 1)), value) << "tier " << tier() << " offset " << offset;
            EXPECT_EQ(buf[0], value);
        }
    }
}

// Finite data without zeros: every tier returns the extreme element itself,
// wherever it is, for lengths through the heads, blocks and tails and at
// every byte offset modulo 32.
TEST_P(VecExtrema, ExtremeAtEveryIndex) {
    struct Shape {
        int len;
        size_t offset;
    };
    std::vector<Shape> shapes = {{37, 4}};
    for (int len : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 19, 20, 23, 24, 31, 32, 33, 36, 47, 48, 49,
                    64, 65, 67, 100})
        for (size_t offset = 0; offset < 32; ++offset) shapes.push_back({len, offset});
    for (const Shape& s : shapes) {
        const std::vector<float> input = randomFloats(s.len, 500 + s.len);
        Guarded<float> buf(s.len, s.offset);
        for (int at = 0; at < s.len; ++at) {
            for (bool isMax : {true, false}) {
                buf.assign(input);
                const float extreme = isMax ? 1000.5f : -1000.5f;
                buf[at] = extreme;
                const float got = isMax ? zebsMax(buf.data(), s.len) : zebsMin(buf.data(), s.len);
                ASSERT_EQ(bits(got), bits(extreme))
                    << "tier " << tier() << (isMax ? " max" : " min") << " len " << s.len
                    << " offset " << s.offset << " at " << at << " got " << got;
                ASSERT_EQ(bits(buf[at]), bits(extreme));
                ASSERT_TRUE(buf.intact());
            }
        }
    }
}

TEST_P(VecExtrema, ZerosOfBothSigns) {
    const float mz = fromBits(kMinusZero), pz = fromBits(kPlusZero);
    const std::vector<std::vector<float>> cases = {{mz, pz}, {pz, mz}, {mz, pz, mz}, {pz, mz, pz}};
    for (const std::vector<float>& c : cases) {
        for (size_t offset : {0, 4, 8, 12, 16, 28, 2}) {
            Guarded<float> buf(c.size(), offset);
            buf.assign(c);
            const int len = static_cast<int>(c.size());
            EXPECT_EQ(bits(zebsMax(buf.data(), len)), expectedMax(buf.data(), len))
                << "tier " << tier() << " offset " << offset << " first 0x" << std::hex << bits(c[0]);
            EXPECT_EQ(bits(zebsMin(buf.data(), len)), expectedMin(buf.data(), len))
                << "tier " << tier() << " offset " << offset << " first 0x" << std::hex << bits(c[0]);
        }
    }
    if (tier() == 0) {
        // Of two equal values the first stays.
        const float v[2] = {mz, pz};
        EXPECT_EQ(bits(zebsMax(v, 2)), kMinusZero);
        EXPECT_EQ(bits(zebsMin(v, 2)), kMinusZero);
    }
}

TEST_P(VecExtrema, NaNBetweenNumbers) {
    const float nan = fromBits(kQuietNaN);
    Guarded<float> buf(3, 0);
    buf.assign({1.0f, nan, 0.5f});
    if (tier() == 0) {
        EXPECT_EQ(zebsMax(buf.data(), 3), 1.0f);
        EXPECT_EQ(zebsMin(buf.data(), 3), 0.5f);  // the NaN replaced 1, then 0.5 the NaN
    } else {
        // The single steps hand each next element the NaN's place.
        EXPECT_EQ(zebsMax(buf.data(), 3), 0.5f);
        EXPECT_EQ(zebsMin(buf.data(), 3), 0.5f);
    }
}

// NaNs and zeros of both signs anywhere, at every offset: tier 0 follows its
// scan, the SSE tiers the order of their lanes.
TEST_P(VecExtrema, SpecialValuesFollowTheTiersOrder) {
    const uint32_t specials[] = {kQuietNaN, kPayloadNaN, kPlusZero, kMinusZero, kPlusInf, kMinusInf};
    for (int len : {1, 2, 3, 5, 9, 16, 17, 20, 37, 50, 67}) {
        for (size_t offset = 0; offset < 32; ++offset) {
            for (uint32_t special : specials) {
                for (int at = 0; at < len; at += (len > 20 ? 3 : 1)) {
                    // Zeros of the other sign beside the special value make
                    // the order visible.
                    std::vector<float> v(len);
                    for (int i = 0; i < len; ++i) v[i] = fromBits(i % 2 ? kPlusZero : kMinusZero);
                    v[at] = fromBits(special);
                    Guarded<float> buf(len, offset);
                    buf.assign(v);
                    const uint32_t wantMax = expectedMax(buf.data(), len);
                    const uint32_t wantMin = expectedMin(buf.data(), len);
                    const uint32_t gotMax = bits(zebsMax(buf.data(), len));
                    const uint32_t gotMin = bits(zebsMin(buf.data(), len));
                    ASSERT_EQ(gotMax, wantMax) << "tier " << tier() << " max len " << len << " offset "
                                               << offset << " at " << at << std::hex << " special 0x"
                                               << special;
                    ASSERT_EQ(gotMin, wantMin) << "tier " << tier() << " min len " << len << " offset "
                                               << offset << " at " << at << std::hex << " special 0x"
                                               << special;
                    ASSERT_TRUE(buf.intact());
                }
            }
        }
    }
}

// A vector flush against an inaccessible page: a read past either end faults.
TEST_P(VecExtrema, NoReadOutsideTheVector) {
    zebtest::GuardPages pages(4096);
    pages.fill(0x5A);
    for (int len = 1; len <= 80; ++len) {
        const std::vector<float> input = randomFloats(len, 600 + len);
        const float want = *std::max_element(input.begin(), input.end());
        const float wantMin = *std::min_element(input.begin(), input.end());
        for (bool atEnd : {false, true}) {
            auto* f = static_cast<float*>(atEnd ? pages.flushEnd(len * 4) : pages.flushStart(len * 4));
            memcpy(f, input.data(), len * 4);
            EXPECT_EQ(zebsMax(f, len), want) << "tier " << tier() << " len " << len;
            EXPECT_EQ(zebsMin(f, len), wantMin) << "tier " << tier() << " len " << len;
            pages.fill(0x5A);
        }
    }
}

}  // namespace
