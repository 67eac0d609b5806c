// A fixed set of calls of all 27 exports, each case reduced to a digest of
// what it wrote. The same cases run in the freestanding program (tier 0 on
// processors without CMOV) and in the host program that records the digests
// of the normal build, so nothing here may need a C library: the inputs come
// from integer arithmetic alone and the buffers are static.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "HalvoZEB.h"

namespace tier0cases {

using Report = void (*)(const char* name, uint32_t digest);

// FNV-1a over the bytes handed to it.
struct Digest {
    // The FNV offset basis. The arithmetic is on uint32_t, so the products wrap modulo 2^32 as the
    // hash requires.
    uint32_t value = 2166136261u;
    void add(const void* data, size_t bytes) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        // Each byte is mixed in before the multiplication, so the digest depends on the order of
        // the bytes as well as their values.
        for (size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 16777619u;
    }
    // Adds the four bytes in memory order. The yes/no checks below also come here, as the words 1
    // and 0.
    void add(uint32_t word) { add(&word, sizeof word); }
};

// A linear congruential generator modulo 2^32. One instance feeds all the cases in turn, so
// adding, removing or moving a draw changes the inputs, and so the digests, of everything after
// it.
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very short periods, so higher bits are
        // folded into them; the remainders taken from next() depend on those low bits.
        return state ^ (state >> 15);
    }
    // A float with a random significand and sign and an exponent in
    // [minExp, maxExp] (unbiased), built from its bits.
    float wide(int minExp, int maxExp, bool bothSigns = true) {
        // The first draw supplies the sign and the 23 significand bits, the second the exponent,
        // so each call moves the generator on by two.
        const uint32_t r = next();
        // Both ends are included: for -3 and 8 the span is 12 and the biased exponent runs from
        // 124 to 135.
        const uint32_t span = static_cast<uint32_t>(maxExp - minExp + 1);
        const uint32_t exponent = static_cast<uint32_t>(minExp + 127) + (next() % span);
        const uint32_t sign = bothSigns ? (r & 0x80000000u) : 0;
        return fromBits(sign | (exponent << 23) | (r & 0x7FFFFFu));
    }
    static float fromBits(uint32_t bits) {
        float f;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules, and the
        // builtin needs no library header.
        __builtin_memcpy(&f, &bits, sizeof f);
        return f;
    }
};

// Values every elementwise path must map to a defined result.
constexpr uint32_t kSpecialBits[] = {
    0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00001u,
    0x7FA00000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0xFF7FFFFFu,
    0x3F800000u, 0xBF800000u, 0x3F000000u, 0x4F000000u, 0xCF000000u, 0x4F800000u,
    0x437F0000u, 0x42FE0000u, 0xC3000000u, 0x46FFFE00u, 0xC7000000u, 0x477FFF00u,
    0x3F3504F3u, 0x3F3504F2u, 0x42B17218u, 0xC2CFF1B5u, 0x42B20000u, 0xC2D00000u,
};
constexpr int kSpecialCount = sizeof(kSpecialBits) / sizeof(kSpecialBits[0]);

// Counts floats, not elements: a complex array of n takes 2n, so 2048 is the longest transform
// that fits.
constexpr int kMaxFloats = 4096;
constexpr int kGuard = 8;  // untouched elements after each call's range

// Each array has the guard behind its largest range. The byte array allows four bytes per element,
// enough for conversion to 32-bit integers.
struct Buffers {
    float a[kMaxFloats + kGuard];
    float b[kMaxFloats + kGuard];
    int16_t w[kMaxFloats + kGuard];
    unsigned char bytes[4 * (kMaxFloats + kGuard)];
};
inline Buffers g_buffers;

// Views the float array as re, im pairs, which relies on FloatComplex being two adjacent floats.
inline FloatComplex* complexA() { return reinterpret_cast<FloatComplex*>(g_buffers.a); }
inline FloatComplex* complexB() { return reinterpret_cast<FloatComplex*>(g_buffers.b); }

// Fills a[0..count) (and the guard after it) with a mix of wide-range values
// and, when asked, the special values at a stride.
inline void fillInput(float* v, int count, Random& random, int minExp, int maxExp, bool specials,
                      bool bothSigns = true) {
    // The guard gets known values too, so a write beyond the range changes the digest taken over
    // it.
    for (int i = 0; i < count + kGuard; ++i) v[i] = random.wide(minExp, maxExp, bothSigns);
    // Elements 0, 7, 14 and so on are replaced by special values 0, 1, 2 and so on. The 30 values
    // start again after 210 elements, and the odd stride moves them through the different
    // positions of a 4-element vector. The replacement draws nothing, so the generator ends at the
    // same state either way.
    if (specials)
        for (int i = 0, k = 0; i < count; i += 7, k = (k + 1) % kSpecialCount)
            v[i] = Random::fromBits(kSpecialBits[k]);
}

// Lengths at and on both sides of small powers of two, where a vector loop hands over to its
// remainder loop, plus some long ones.
constexpr int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 64, 100, 255, 1000, 4096};

inline void runAll(Report report) {
    // The fixed seed is what makes digests from two programs comparable: both must run the same
    // cases in this order.
    Random random{12345u};
    float* a = g_buffers.a;
    float* b = g_buffers.b;

    {  // The allocators: 32-byte aligned blocks that hold what they are given.
        Digest d;
        for (int32_t count : {1, 7, 64, 1000}) {
            float* s = zebsMalloc(count);
            FloatComplex* c = zebcMalloc(count);
            // Only the alignment enters the digest. The address itself differs from run to run and
            // would make the result useless.
            d.add(s != nullptr && (reinterpret_cast<uintptr_t>(s) & 31) == 0);
            d.add(c != nullptr && (reinterpret_cast<uintptr_t>(c) & 31) == 0);
            if (s != nullptr && c != nullptr) {
                // Writes every element and reads it back through the digest, so the whole
                // requested size is used.
                for (int i = 0; i < count; ++i) {
                    s[i] = static_cast<float>(i);
                    c[i].re = s[i];
                    c[i].im = -s[i];
                }
                d.add(s, sizeof(float) * count);
                d.add(c, sizeof(FloatComplex) * count);
            }
            // Also reached when an allocation failed, since freeing null is allowed.
            zebFree(s);
            zebFree(c);
        }
        zebFree(nullptr);
        report("zebsMalloc+zebcMalloc+zebFree", d.value);
    }
    {
        Digest d;
        const LibVersion* v = zebGetLibVersion();
        d.add(static_cast<uint32_t>(v->majorVersion));
        d.add(static_cast<uint32_t>(v->minorVersion));
        d.add(static_cast<uint32_t>(v->buildNumber));
        // The terminator is hashed with each text, so characters moving from one text to the next
        // change the digest. The library name differs by tier, so this digest belongs to one tier.
        for (const char* text : {v->libraryName, v->versionText, v->internalVersionText,
                                 v->buildDateText, v->callingConventionText})
            d.add(text, __builtin_strlen(text) + 1);
        d.add(zebGetLibVersion() == v);
        report("zebGetLibVersion", d.value);
    }

    // Every vector case writes [offset, offset + n) and is judged with the
    // guard after it, so a write past the end shows too.
    const int offsets[] = {0, 1, 3};
    // Runs a body for each length at each offset that still fits: 4096 only at offset 0.
    auto each = [&](auto&& body) {
        for (int n : kLengths)
            for (int offset : offsets)
                if (n + offset <= kMaxFloats) body(n, offset);
    };
    // Folds all lengths and offsets of one export into one digest. The call must fill its own
    // inputs first, since the buffers still hold what the previous case left.
    auto vectorCase = [&](const char* name, bool complexValued, auto&& call) {
        Digest d;
        each([&](int n, int offset) {
            const int floats = complexValued ? 2 * n : n;
            // For complex data the real limit is in floats, so 4096 elements are left out and 1000
            // is the longest complex length.
            if (floats + 2 * offset > kMaxFloats) return;
            call(n, offset);
            // Offsets count floats in both kinds of case, so the digest starts where the call
            // wrote and runs through the eight floats behind it.
            d.add(a + offset, sizeof(float) * (floats + kGuard));
        });
        report(name, d.value);
    };

    vectorCase("zebsbSet", false, [&](int n, int o) {
        fillInput(a, n + o, random, -20, 20, false);
        zebsbSet(random.wide(-30, 30), a + o, n);
    });
    // The offset is in floats here as well: at 1 or 3 the complex elements start in the middle of
    // an 8-byte pair, a different alignment from any whole-element offset.
    vectorCase("zebcbSet", true, [&](int n, int o) {
        fillInput(a, 2 * (n + o), random, -20, 20, false);
        zebcbSet(random.wide(-30, 30), random.wide(-30, 30), reinterpret_cast<FloatComplex*>(a + o), n);
    });
    vectorCase("zebcbZero", true, [&](int n, int o) {
        fillInput(a, 2 * (n + o), random, -20, 20, false);
        zebcbZero(reinterpret_cast<FloatComplex*>(a + o), n);
    });
    vectorCase("zebsbCopy", false, [&](int n, int o) {
        fillInput(a, n + o, random, -20, 20, false);
        fillInput(b, n + o, random, -126, 127, true);
        // The source is shifted by 0 to 2 elements depending on the length, so source and
        // destination meet in different relative alignments. The shift stays within the filled
        // guard.
        zebsbCopy(b + (n % 3), a + o, n);
    });
    vectorCase("zebcbCopy", true, [&](int n, int o) {
        fillInput(a, 2 * (n + o), random, -20, 20, false);
        fillInput(b, 2 * (n + o), random, -126, 127, true);
        zebcbCopy(reinterpret_cast<const FloatComplex*>(b + 2 * (n % 3)),
                  reinterpret_cast<FloatComplex*>(a + o), n);
    });
    vectorCase("zebsbAdd1", false, [&](int n, int o) {
        fillInput(a, n + o, random, -30, 30, true);
        zebsbAdd1(random.wide(-30, 30), a + o, n);
    });
    vectorCase("zebsbSub1", false, [&](int n, int o) {
        fillInput(a, n + o, random, -30, 30, true);
        zebsbSub1(random.wide(-30, 30), a + o, n);
    });
    // Exponents up to 70 on both sides take products to about 2^140, above the single range, and
    // down to about 2^-140, below the normal numbers.
    vectorCase("zebsbMpy1", false, [&](int n, int o) {
        fillInput(a, n + o, random, -70, 70, true);
        zebsbMpy1(random.wide(-70, 70), a + o, n);
    });
    vectorCase("zebsbSub2", false, [&](int n, int o) {
        fillInput(a, n + o, random, -30, 30, true);
        fillInput(b, n + o, random, -30, 30, true);
        zebsbSub2(b + (n % 2), a + o, n);
    });
    vectorCase("zebsbMpy2", false, [&](int n, int o) {
        fillInput(a, n + o, random, -70, 70, true);
        fillInput(b, n + o, random, -70, 70, true);
        zebsbMpy2(b + (n % 2), a + o, n);
    });
    // With exponents of at most 60, products of ordinary values stay below 2^122 and their sums
    // below 2^123, so infinities and NaNs come from the special values only.
    vectorCase("zebcbMpy2", true, [&](int n, int o) {
        fillInput(a, 2 * (n + o), random, -60, 60, true);
        fillInput(b, 2 * (n + o), random, -60, 60, true);
        zebcbMpy2(reinterpret_cast<const FloatComplex*>(b), reinterpret_cast<FloatComplex*>(a + o), n);
    });
    {
        Digest d;
        for (int i = 0; i < 200; ++i) {
            // Braced initialisers are evaluated from left to right, so the order of these draws is
            // fixed.
            const FloatComplex x{random.wide(-60, 60), random.wide(-60, 60)};
            const FloatComplex y{random.wide(-60, 60), random.wide(-60, 60)};
            const FloatComplex sum = zebcAdd(x, y);
            const FloatComplex product = zebcMpy(x, y);
            d.add(&sum, sizeof sum);
            d.add(&product, sizeof product);
        }
        report("zebcAdd+zebcMpy", d.value);
    }

    {  // Every order up to 11 in every direction and order of input and output.
        Digest d;
        const int32_t flagSets[] = {FFT_FORWARD, FFT_INVERSE, FFT_INVERSE | FFT_NO_SCALE,
                                    FFT_FORWARD | FFT_IN_BITREV, FFT_INVERSE | FFT_IN_BITREV,
                                    FFT_FORWARD | FFT_OUT_BITREV, FFT_INVERSE | FFT_NO_SCALE | FFT_OUT_BITREV,
                                    FFT_FORWARD | FFT_NATURAL_ORDER};
        for (int32_t order = 0; order <= 11; ++order) {
            const int n = 1 << order;
            // For each order the tables are set up by this call before any transform and released
            // by the two calls after the last one.
            zebcFft(complexA(), order, FFT_FORWARD | FFT_INIT);
            for (int32_t flags : flagSets) {
                // The transform overwrites its input, so every flag set gets fresh data. At order
                // 11 the 2 * 2048 floats fill the buffer up to the guard.
                fillInput(a, 2 * n, random, -8, 8, false);
                zebcFft(complexA(), order, flags);
                d.add(a, sizeof(float) * (2 * n + kGuard));
            }
            zebcFft(nullptr, order, FFT_RELEASE);
            zebcFft(nullptr, order, FFT_RELEASE | FFT_OUT_BITREV);
        }
        report("zebcFft", d.value);
    }

    {
        Digest d;
        for (int n : kLengths) {
            // Leaves out only length 4096, whose complex input would need 8192 floats.
            if (2 * n > kMaxFloats) continue;
            // Squares of values near 2^70 reach about 2^140, beyond single range, although the
            // magnitude itself is still representable.
            fillInput(b, 2 * n, random, -70, 70, true);
            // Gives the output and its guard known contents before the call writes magnitudes over
            // the first n.
            fillInput(a, n, random, -1, 1, false);
            zebcbMag(complexB(), a, n);
            d.add(a, sizeof(float) * (n + kGuard));
        }
        report("zebcbMag", d.value);
    }
    {
        Digest d;
        for (int n : {3, 4, 5, 6, 7, 16, 17, 100, 101, 639, 640, 641, 642, 1000, 1001, 2048}) {
            fillInput(a, 2 * n, random, -10, 10, true);
            zebcWinHann(complexA(), n);
            d.add(a, sizeof(float) * (2 * n + kGuard));
        }
        report("zebcWinHann", d.value);
    }
    vectorCase("zebsbLg1", false, [&](int n, int o) {
        fillInput(a, n + o, random, -149, 127, true, n % 2 == 0);
        zebsbLg1(a + o, n);
    });
    vectorCase("zebsbExp1", false, [&](int n, int o) {
        fillInput(a, n + o, random, -30, 7, true);
        zebsbExp1(a + o, n);
    });
    vectorCase("zebsbThresh1", false, [&](int n, int o) {
        fillInput(a, n + o, random, -10, 10, true);
        // The remainder picks one of the comparison codes 0, 1 and 2.
        zebsbThresh1(a + o, n, random.wide(-10, 10), static_cast<int32_t>(random.next() % 3));
    });
    {
        Digest d;
        int16_t* w = g_buffers.w;
        each([&](int n, int o) {
            // This case fills and hashes the 16-bit array itself, because vectorCase works on the
            // float buffer.
            for (int i = 0; i < n + o + kGuard; ++i) w[i] = static_cast<int16_t>(random.next());
            zebwbThresh1(w + o, n, static_cast<int16_t>(random.next()), static_cast<int32_t>(random.next() % 3));
            d.add(w + o, sizeof(int16_t) * (n + kGuard));
        });
        report("zebwbThresh1", d.value);
    }
    {
        Digest d;
        each([&](int n, int o) {
            // Special values go in only at lengths 3, 15, 33 and 255. The first NaN of the table
            // lands at index 28, so 33 and 255 are the lengths that bring NaNs into the search.
            fillInput(a, n + o, random, -60, 60, n % 3 == 0);
            const float largest = zebsMax(a + o, n);
            const float smallest = zebsMin(a + o, n);
            d.add(&largest, sizeof largest);
            d.add(&smallest, sizeof smallest);
        });
        report("zebsMax+zebsMin", d.value);
    }
    {  // Every size, rounding and option, with values in and out of range
       // (but no range reports: the default handler would end the program).
        Digest d;
        const int32_t roundings[] = {CVRT_ROUND_NEAREST, CVRT_ROUND_ZERO, CVRT_ROUND_DOWN, CVRT_ROUND_UP};
        for (int32_t intBits : {8, 16, 32})
            for (int32_t rounding : roundings)
                for (int32_t options : {0, int32_t{CVRT_UNSIGNED}, int32_t{CVRT_SATURATE}, CVRT_UNSIGNED | CVRT_SATURATE})
                    for (int n : {1, 3, 16, 17, 100, 1000}) {
                        // Lets values pass the widest target: below 2^9 for 8 bits, 2^17 for 16
                        // and 2^33 for 32. The lower limit of -3 adds fractions from 0.125 up,
                        // where the rounding modes differ.
                        const int maxExp = intBits == 8 ? 8 : intBits == 16 ? 16 : 32;
                        fillInput(a, n, random, -3, maxExp, true);
                        // The whole buffer is reset before each call, so bytes from a wider
                        // conversion before it cannot enter the digest.
                        for (size_t i = 0; i < sizeof g_buffers.bytes; ++i) g_buffers.bytes[i] = 0xA5;
                        zebsbFloatToInt(a, g_buffers.bytes, n, intBits, rounding | options);
                        // The converted bytes and 16 more: 17 values of 16 bits give 34 + 16 = 50.
                        // The extra bytes keep their 0xA5 unless the call writes past its end.
                        d.add(g_buffers.bytes, static_cast<size_t>(n) * intBits / 8 + 16);
                    }
        report("zebsbFloatToInt", d.value);
    }
}

}  // namespace tier0cases
