/*
 * Gives test loops one uniform way to call vector functions with different signatures. Each
 * kOperations entry wraps a call, its constants and its flags in a captureless lambda, which
 * converts to the plain function pointer in `run`. For a valid call the length must pass
 * acceptsLength, and the vectors must hold that many elements of bytesA and bytesB bytes. Lambdas
 * for functions without a scalar result return 0.
 */
#include "operations.h"

namespace zebtest {

namespace {
bool anyLength(int) { return true; }
bool windowLength(int len) { return len >= 3; }
bool powerOfTwo(int len) { return (len & (len - 1)) == 0; }

// zebcFft takes the order, not the length, so the FFT entries convert it here: 8 gives 3 and 1
// gives 0. Other lengths round up, 5 giving 3, which would make the transform span more elements
// than the vector holds; powerOfTwo in those entries rules this out.
int log2Of(int len) {
    int order = 0;
    while ((1 << order) < len) ++order;
    return order;
}

}  // namespace

#define F(p) static_cast<float*>(p)
#define C(p) static_cast<FloatComplex*>(p)
const Operation kOperations[] = {
    {"zebsbSet", 4, 0, anyLength, [](void* a, void*, int n) { zebsbSet(1.5f, F(a), n); return 0.f; }},
    {"zebcbSet", 8, 0, anyLength, [](void* a, void*, int n) { zebcbSet(1.5f, -2.f, C(a), n); return 0.f; }},
    {"zebcbZero", 8, 0, anyLength, [](void* a, void*, int n) { zebcbZero(C(a), n); return 0.f; }},
    {"zebsbCopy", 4, 4, anyLength, [](void* a, void* b, int n) { zebsbCopy(F(a), F(b), n); return 0.f; }},
    {"zebcbCopy", 8, 8, anyLength, [](void* a, void* b, int n) { zebcbCopy(C(a), C(b), n); return 0.f; }},
    {"zebsbAdd1", 4, 0, anyLength, [](void* a, void*, int n) { zebsbAdd1(0.25f, F(a), n); return 0.f; }},
    {"zebsbSub1", 4, 0, anyLength, [](void* a, void*, int n) { zebsbSub1(0.25f, F(a), n); return 0.f; }},
    {"zebsbMpy1", 4, 0, anyLength, [](void* a, void*, int n) { zebsbMpy1(3.f, F(a), n); return 0.f; }},
    {"zebsbSub2", 4, 4, anyLength, [](void* a, void* b, int n) { zebsbSub2(F(a), F(b), n); return 0.f; }},
    {"zebsbMpy2", 4, 4, anyLength, [](void* a, void* b, int n) { zebsbMpy2(F(a), F(b), n); return 0.f; }},
    {"zebcbMpy2", 8, 8, anyLength, [](void* a, void* b, int n) { zebcbMpy2(C(a), C(b), n); return 0.f; }},
    {"zebcbMag", 8, 4, anyLength, [](void* a, void* b, int n) { zebcbMag(C(a), F(b), n); return 0.f; }},
    {"zebcWinHann", 8, 0, windowLength, [](void* a, void*, int n) { zebcWinHann(C(a), n); return 0.f; }},
    {"zebsbLg1", 4, 0, anyLength, [](void* a, void*, int n) { zebsbLg1(F(a), n); return 0.f; }},
    {"zebsbExp1", 4, 0, anyLength, [](void* a, void*, int n) { zebsbExp1(F(a), n); return 0.f; }},
    {"zebsbThresh1", 4, 0, anyLength,
     [](void* a, void*, int n) { zebsbThresh1(F(a), n, 9.f, THRESH_LT); return 0.f; }},
    {"zebwbThresh1", 2, 0, anyLength,
     [](void* a, void*, int n) { zebwbThresh1(static_cast<int16_t*>(a), n, 300, THRESH_GT); return 0.f; }},
    {"zebsMax", 4, 0, anyLength, [](void* a, void*, int n) { return zebsMax(F(a), n); }},
    {"zebsMin", 4, 0, anyLength, [](void* a, void*, int n) { return zebsMin(F(a), n); }},
    {"zebsbFloatToInt8", 4, 1, anyLength,
     [](void* a, void* b, int n) {
         // The width of 8 bits matches bytesB = 1 in this entry; the two must change together, or
         // the output vector gets the wrong size.
         zebsbFloatToInt(F(a), b, n, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
         return 0.f;
     }},
    {"zebsbFloatToInt8Checked", 4, 1, anyLength,
     [](void* a, void* b, int n) {
         zebsbFloatToInt(F(a), b, n, 8, CVRT_ROUND_ZERO | CVRT_REPORT_OVERFLOW);
         return 0.f;
     }},
    {"zebsbFloatToInt8SaturatedChecked", 4, 1, anyLength,
     [](void* a, void* b, int n) {
         zebsbFloatToInt(F(a), b, n, 8, CVRT_ROUND_UP | CVRT_SATURATE | CVRT_REPORT_OVERFLOW);
         return 0.f;
     }},
    {"zebsbFloatToInt16", 4, 2, anyLength,
     [](void* a, void* b, int n) { zebsbFloatToInt(F(a), b, n, 16, CVRT_ROUND_DOWN); return 0.f; }},
    {"zebsbFloatToInt32", 4, 4, anyLength,
     [](void* a, void* b, int n) {
         zebsbFloatToInt(F(a), b, n, 32, CVRT_ROUND_UP | CVRT_SATURATE);
         return 0.f;
     }},
    {"zebcFft", 8, 0, powerOfTwo,
     [](void* a, void*, int n) { zebcFft(C(a), log2Of(n), FFT_FORWARD); return 0.f; }},
    {"zebcFftInverse", 8, 0, powerOfTwo,
     [](void* a, void*, int n) { zebcFft(C(a), log2Of(n), FFT_INVERSE); return 0.f; }},
    {"zebcFftBitRevOut", 8, 0, powerOfTwo,
     [](void* a, void*, int n) { zebcFft(C(a), log2Of(n), FFT_FORWARD | FFT_OUT_BITREV); return 0.f; }},
};
#undef F
#undef C

const size_t kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);

void fillInput(void* p, size_t elementBytes, int len) {
    if (elementBytes == 2) {
        auto* w = static_cast<int16_t*>(p);
        // 137 shares no factor with 700, so the values visit each of -50 to 649 before repeating
        // and fall on both sides of the 300 in zebwbThresh1's entry: -50 for i = 0, 361 for i = 3.
        for (int i = 0; i < len; ++i) w[i] = static_cast<int16_t>((i * 137) % 700 - 50);
        return;
    }
    auto* f = static_cast<float*>(p);
    const int floats = len * static_cast<int>(elementBytes / 4);
    // The largest value is 1 + 58 * 0.997 = 58.826, so all are positive and fit 8 bits even when
    // rounded up. The first two, 1 and 37.889, lie on either side of the 9 that zebsbThresh1 gets.
    for (int i = 0; i < floats; ++i) f[i] = 1.0f + static_cast<float>((i * 37) % 59) * 0.997f;
}


}  // namespace zebtest
