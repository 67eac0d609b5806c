// The runs the logarithm and exponential tests share: both exports work in
// place on a float vector, so the same drivers serve them and each test
// keeps only its inputs and its expectations.
#pragma once

#include <algorithm>
#include <vector>

#include "elem_test_util.h"
#include "guard_pages.h"
#include "zeb_test.h"

namespace elemtest {

using InPlaceExport = void(ZEBAPI*)(float*, int32_t);

// Runs the export on `inputs` in place and returns the result bits.
inline std::vector<uint32_t> runInPlace(InPlaceExport f, const std::vector<uint32_t>& inputs) {
    std::vector<float> v(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) setBits(&v[i], inputs[i]);
    f(v.data(), static_cast<int32_t>(v.size()));
    std::vector<uint32_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = bitsAt(&v[i]);
    return out;
}

// `inputs` in consecutive calls of `chunk` elements (the last one shorter);
// check(n, i, input, result) sees every element of every call.
template <typename Check>
void inChunks(InPlaceExport f, const std::vector<uint32_t>& inputs, size_t chunk, Check check) {
    for (size_t start = 0; start < inputs.size(); start += chunk) {
        const size_t end = std::min(inputs.size(), start + chunk);
        const std::vector<uint32_t> part(inputs.begin() + start, inputs.begin() + end);
        const std::vector<uint32_t> out = runInPlace(f, part);
        const int n = static_cast<int>(part.size());
        for (int i = 0; i < n; ++i) check(n, i, part[i], out[i]);
    }
}

// `value` at every position of vectors of 1 to 12 elements, the others from
// filler(i); check(n, at, i, input, result) sees every element.
template <typename Filler, typename Check>
void atEveryPosition(InPlaceExport f, uint32_t value, Filler filler, Check check) {
    for (int n = 1; n <= 12; ++n) {
        for (int at = 0; at < n; ++at) {
            std::vector<uint32_t> in(n);
            for (int i = 0; i < n; ++i) in[i] = i == at ? value : filler(i);
            const std::vector<uint32_t> out = runInPlace(f, in);
            for (int i = 0; i < n; ++i) check(n, at, i, in[i], out[i]);
        }
    }
}

// Long vectors of ordinary(lcg) values with one of `specials` now and then
// (one element in 16); judge(n, i, input, result) must hold for every
// element, and the first that fails ends the run.
template <typename Ordinary, typename Judge>
void sparseSpecials(InPlaceExport f, uint32_t seed, const uint32_t (&specials)[3], Ordinary ordinary,
                    Judge judge) {
    Lcg lcg(seed);
    for (int n : {61, 64, 203}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<uint32_t> in(n);
            for (int i = 0; i < n; ++i)
                in[i] = lcg.next() % 16 == 0 ? specials[lcg.next() % 3] : ordinary(lcg);
            const std::vector<uint32_t> out = runInPlace(f, in);
            for (int i = 0; i < n; ++i) ASSERT_TRUE(judge(n, i, in[i], out[i])) << "round " << round;
        }
    }
}

// The last n values of `pattern` placed flush against the inaccessible page
// before and after them, for every n up to its length: the results match a
// call on ordinary memory and nothing around the vector changes.
inline void flushAgainstGuardPages(InPlaceExport f, int tier, const std::vector<uint32_t>& pattern) {
    const int longest = static_cast<int>(pattern.size());
    zebtest::GuardPages region(longest * sizeof(float));
    for (int n = 1; n <= longest; ++n) {
        for (int end = 0; end < 2; ++end) {
            const size_t bytes = n * sizeof(float);
            region.fill(0xC3);
            float* v = static_cast<float*>(end ? region.flushEnd(bytes) : region.flushStart(bytes));
            const std::vector<uint32_t> in(pattern.end() - n, pattern.end());
            for (int i = 0; i < n; ++i) setBits(v + i, in[i]);
            f(v, n);
            const std::vector<uint32_t> reference = runInPlace(f, in);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(bitsAt(v + i), reference[i]) << describe(tier, n, i, in[i], bitsAt(v + i));
            EXPECT_TRUE(region.untouchedExcept(v, bytes, 0xC3)) << "n " << n;
        }
    }
}

// Vectors of value(i) at every 4-byte offset from a 32-byte boundary, with
// canaries around them; check(n, i, element) looks at every result.
template <typename Value, typename Check>
void atEveryAlignment(InPlaceExport f, int tier, Value value, Check check) {
    for (size_t offset = 0; offset < 32; offset += 4) {
        for (int n : {1, 3, 4, 5, 7, 8, 13, 64, 67}) {
            zebtest::Guarded<float> v(n, offset);
            for (int i = 0; i < n; ++i) setBits(&v[i], value(i));
            f(v.data(), n);
            EXPECT_TRUE(v.intact()) << "tier " << tier << " offset " << offset << " n " << n;
            for (int i = 0; i < n; ++i) check(n, i, &v[i]);
        }
    }
}

// The texts of an export's reports.
struct ReportTexts {
    const char* function;
    const char* nullCondition;
    const char* unit;
};

// A length of 0, -1 or INT32_MIN is reported and leaves `v` untouched; a
// null vector is reported, after the length when both are wrong
// (`badLength` with a null vector).
inline void checkArguments(InPlaceExport f, const ReportTexts& texts,
                           zebtest::ReportRecorder& recorder, float* v, int32_t badLength) {
    const uint32_t before = bitsAt(&v[0]);
    for (int32_t len : {0, -1, INT32_MIN}) {
        recorder.clear();
        f(v, len);
        EXPECT_TRUE(recorder.expectOnly(texts.function, "len<=0", texts.unit)) << "len " << len;
        EXPECT_EQ(bitsAt(&v[0]), before);
    }
    recorder.clear();
    f(nullptr, 4);
    EXPECT_TRUE(recorder.expectOnly(texts.function, texts.nullCondition, texts.unit));
    recorder.clear();
    f(nullptr, badLength);  // the count is checked first
    EXPECT_TRUE(recorder.expectOnly(texts.function, "len<=0", texts.unit));
    recorder.clear();
}

}  // namespace elemtest
