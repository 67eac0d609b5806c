// A Windows host that loads the release HalvoZEB.dll at run time: every
// export is found by name and by ordinal at the same address, and a small
// display-spectrum pipeline runs through the function pointers, each step
// checked against an independent computation.
#include <HalvoZEB.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "def_exports.h"  // kDefExports: name, argument bytes, ordinal from HalvoZEB.def

namespace {

using PsMalloc = float*(ZEBAPI*)(int32_t);
using PcMalloc = FloatComplex*(ZEBAPI*)(int32_t);
using PFree = void(ZEBAPI*)(void*);
using PGetLibVersion = const LibVersion*(ZEBAPI*)(void);
using PcbCopy = void(ZEBAPI*)(const FloatComplex*, FloatComplex*, int32_t);
using PcWinHann = void(ZEBAPI*)(FloatComplex*, int32_t);
using PcFft = void(ZEBAPI*)(FloatComplex*, int32_t, int32_t);
using PcbMag = void(ZEBAPI*)(const FloatComplex*, float*, int32_t);
using PsbThresh1 = void(ZEBAPI*)(float*, int32_t, float, int32_t);
using PsbLg1 = void(ZEBAPI*)(float*, int32_t);
using PsbScalarOp = void(ZEBAPI*)(float, float*, int32_t);  // zebsbMpy1, zebsbSub1
using PsReduce = float(ZEBAPI*)(const float*, int32_t);    // zebsMax, zebsMin
using PsbFloatToInt = void(ZEBAPI*)(const float*, void*, int32_t, int32_t, int32_t);
using PcScalarOp = FloatComplex(ZEBAPI*)(FloatComplex, FloatComplex);  // zebcAdd, zebcMpy

constexpr double kPi = 3.14159265358979323846;
// The FFT takes the order, the vector calls take the length: order 6 is 64 points.
constexpr int kOrder = 6;
constexpr int kSize = 1 << kOrder;
constexpr float kFloor = 1e-3f;  // -60 dB
// Both tones sit on whole bins. Being real cosines, they also show up mirrored, at bins 64 - 5 =
// 59 and 64 - 17 = 47.
constexpr int kToneBins[2] = {5, 17};
constexpr double kToneAmplitudes[2] = {1.0, 0.25};

// Counts every failure, including those not printed; main derives the exit code from it.
int g_failures = 0;
// Stays -1 until checkVersionAndScalars has recognised the library name; failAt prints it.
int g_tier = -1;

// Per-element failures are printed only while the count is at most 20, so that one broken step
// does not flood the output. Later ones still count.
void failAt(const char* step, int index, double input, double got, double expected) {
    if (++g_failures <= 20)
        fprintf(stderr, "FAIL: tier %d, %s [%d]: input %.9g, got %.9g, expected %.9g\n", g_tier, step,
                index, input, got, expected);
}
void fail(const char* what) {
    ++g_failures;
    fprintf(stderr, "FAIL: %s\n", what);
}
// Bit pattern of a float, for checks where even the sign of a zero has to match.
uint32_t bits(float value) {
    uint32_t b;
    memcpy(&b, &value, 4);
    return b;
}

// Set once by main before anything else runs; resolve and checkLookups depend on it.
HMODULE g_dll = nullptr;

// The export's address by name, after checking that the ordinal in the .def
// gives the same one.
template <typename F>
F resolve(const char* name) {
    // The address is fetched through the ordinal. That it equals the address by name is
    // established by checkLookups, which main runs first. The type F is not checked against the
    // export, so it must match the real signature and calling convention. A name missing from the
    // list ends the program at once.
    for (const DefExport& e : kDefExports)
        if (strcmp(e.name, name) == 0)
            return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_dll, MAKEINTRESOURCEA(e.ordinal))));
    fprintf(stderr, "FAIL: %s is not in HalvoZEB.def\n", name);
    exit(1);
}

// Goes through the whole list even after a mismatch, so that one run reports every bad export, and
// returns false if there was any.
bool checkLookups() {
    std::vector<FARPROC> seen;
    bool ok = true;
    for (const DefExport& e : kDefExports) {
        FARPROC byName = GetProcAddress(g_dll, e.name);
        FARPROC byOrdinal = GetProcAddress(g_dll, MAKEINTRESOURCEA(e.ordinal));
        if (byName == nullptr || byOrdinal == nullptr || byName != byOrdinal) {
            fprintf(stderr, "FAIL: %s: by name %p, by ordinal %d %p\n", e.name,
                    reinterpret_cast<void*>(byName), e.ordinal, reinterpret_cast<void*>(byOrdinal));
            ok = false;
        }
        // Two names on one address would mean that an ordinal or an alias points at the wrong
        // function, which the name and ordinal comparison alone cannot see.
        if (std::find(seen.begin(), seen.end(), byName) != seen.end()) {
            fprintf(stderr, "FAIL: %s shares its address with another export\n", e.name);
            ok = false;
        }
        seen.push_back(byName);
        // The decorated stdcall names are not exported (64-bit Windows
        // decorates none).
        if (e.argBytes < 0) continue;
        char decorated[64];
        // An export with 8 argument bytes is looked up as its name followed by "@8", and finding
        // it is a failure.
        snprintf(decorated, sizeof decorated, "%s@%d", e.name, e.argBytes);
        if (GetProcAddress(g_dll, decorated) != nullptr) {
            fprintf(stderr, "FAIL: the decorated name %s is exported\n", decorated);
            ok = false;
        }
    }
    // The count guards the list taken from the .def, while the probe of ordinal 28 below asks the
    // DLL itself.
    if (seen.size() != 27) {
        fprintf(stderr, "FAIL: HalvoZEB.def lists %zu exports\n", seen.size());
        ok = false;
    }
    if (GetProcAddress(g_dll, MAKEINTRESOURCEA(28)) != nullptr) {
        fprintf(stderr, "FAIL: ordinal 28 exists\n");
        ok = false;
    }
    return ok;
}

void checkVersionAndScalars() {
    const LibVersion* v = resolve<PGetLibVersion>("zebGetLibVersion")();
    if (v == nullptr) return fail("zebGetLibVersion returned null");
    // The second call must return the same pointer, not merely equal contents.
    if (v != resolve<PGetLibVersion>("zebGetLibVersion")()) fail("zebGetLibVersion changed its address");
    if (v->majorVersion != 4 || v->minorVersion != 5 || v->buildNumber != 0) fail("version numbers");
    if (strcmp(v->versionText, "4.5 ") != 0 || strcmp(v->internalVersionText, "[4.5.2.82, 09/06/00]") != 0 ||
        strcmp(v->buildDateText, "Sep  7 2000") != 0 || strcmp(v->callingConventionText, "Microsoft*") != 0)
        fail("version texts");
    // A null name becomes an empty string, which matches no tier and is reported below instead of
    // crashing strcmp.
    const char* name = v->libraryName != nullptr ? v->libraryName : "";
    g_tier = strcmp(name, "zebgnl.lib") == 0 ? 0 : strcmp(name, "zebs1l.lib") == 0 ? 4
           : strcmp(name, "zebs2l.lib") == 0 ? 5 : -1;
    if (g_tier < 0) fail("unknown library name");
    printf("HalvoZEB.dll bound %s (tier %d)\n", name, g_tier);

    // Complex scalars travel by value in two stack cells each and come back
    // as an 8-byte record.
    const FloatComplex a{1.0f, 2.0f}, b{3.0f, -4.0f};
    const FloatComplex sum = resolve<PcScalarOp>("zebcAdd")(a, b);
    // (1 + 2i)(3 - 4i) = 3 - 4i + 6i + 8 = 11 + 2i, and the sum is 4 - 2i. All intermediate values
    // are small integers, exact in float, so the results are compared without a tolerance.
    const FloatComplex product = resolve<PcScalarOp>("zebcMpy")(a, b);
    if (sum.re != 4.0f || sum.im != -2.0f) failAt("zebcAdd", 0, 0, sum.re, 4.0);
    if (product.re != 11.0f || product.im != 2.0f) failAt("zebcMpy", 0, 0, product.re, 11.0);
}

// The pipeline of a display spectrum: window, FFT, magnitude, floor, dB,
// scaling to 0..255, bytes.
void checkPipeline() {
    const auto cMalloc = resolve<PcMalloc>("zebcMalloc");
    const auto sMalloc = resolve<PsMalloc>("zebsMalloc");
    const auto zebFree = resolve<PFree>("zebFree");
    const auto cbCopy = resolve<PcbCopy>("zebcbCopy");
    const auto winHann = resolve<PcWinHann>("zebcWinHann");
    const auto fft = resolve<PcFft>("zebcFft");
    const auto cbMag = resolve<PcbMag>("zebcbMag");
    const auto thresh = resolve<PsbThresh1>("zebsbThresh1");
    const auto lg = resolve<PsbLg1>("zebsbLg1");
    const auto mpy = resolve<PsbScalarOp>("zebsbMpy1");
    const auto sub = resolve<PsbScalarOp>("zebsbSub1");
    const auto sMax = resolve<PsReduce>("zebsMax");
    const auto sMin = resolve<PsReduce>("zebsMin");
    const auto toInt = resolve<PsbFloatToInt>("zebsbFloatToInt");

    std::vector<FloatComplex> input(kSize);
    for (int j = 0; j < kSize; ++j) {
        double x = 0.0;
        for (int t = 0; t < 2; ++t) x += kToneAmplitudes[t] * cos(2.0 * kPi * kToneBins[t] * j / kSize);
        // A third tone in the imaginary part, so that the FFT sees complex data.
        const double y = 0.125 * sin(2.0 * kPi * 9 * j / kSize);
        input[j] = FloatComplex{static_cast<float>(x), static_cast<float>(y)};
    }
    FloatComplex* block = cMalloc(kSize);
    float* values = sMalloc(kSize);
    // There is no byte allocator among the resolved functions, so 64 bytes are taken as 16 floats.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(sMalloc(kSize / 4));
    if (block == nullptr || values == nullptr || bytes == nullptr) return fail("allocation");
    // A low bit set in either address survives the OR, so one test covers both blocks.
    if (((reinterpret_cast<uintptr_t>(block) | reinterpret_cast<uintptr_t>(values)) & 31) != 0)
        fail("blocks are not 32-byte aligned");

    cbCopy(input.data(), block, kSize);
    if (memcmp(block, input.data(), sizeof(FloatComplex) * kSize) != 0) fail("zebcbCopy changed bits");

    winHann(block, kSize);
    // The FFT overwrites block, so its input is kept here. The reference transform starts from
    // these actual windowed samples, which keeps the window's own error out of the FFT check.
    std::vector<FloatComplex> windowed(block, block + kSize);
    for (int k = 0; k < kSize; ++k) {
        // The divisor is kSize - 1, so the window is symmetric and reaches zero at both ends, k =
        // 0 and k = 63.
        const double w = 0.5 - 0.5 * cos(2.0 * kPi * k / (kSize - 1));
        // The SSE tiers' short-window weights may be a few 1e-4 off.
        const double tolerance = 4e-4 * fabs(input[k].re) + 1e-7;
        if (fabs(windowed[k].re - w * input[k].re) > tolerance)
            failAt("zebcWinHann", k, input[k].re, windowed[k].re, w * input[k].re);
    }

    fft(block, kOrder, FFT_FORWARD);
    // No output bin can exceed the sum of the absolute values of the input parts, so this sum
    // gives the FFT tolerance a scale that follows the signal.
    double l1 = 0.0;
    for (const FloatComplex& z : windowed) l1 += fabs(z.re) + fabs(z.im);
    for (int k = 0; k < kSize; ++k) {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < kSize; ++j) {
            // The product is reduced modulo kSize before it becomes an angle, which keeps the
            // argument of cos and sin small and precise: j = k = 63 gives 3969, which reduces to
            // 1.
            const double phase = -2.0 * kPi * ((static_cast<long long>(j) * k) % kSize) / kSize;
            re += windowed[j].re * cos(phase) - windowed[j].im * sin(phase);
            im += windowed[j].re * sin(phase) + windowed[j].im * cos(phase);
        }
        if (fabs(block[k].re - re) > 2e-6 * l1 || fabs(block[k].im - im) > 2e-6 * l1)
            failAt("zebcFft", k, 0.0, hypot(block[k].re, block[k].im), hypot(re, im));
    }

    cbMag(block, values, kSize);
    for (int k = 0; k < kSize; ++k) {
        // Computed from the FFT's real output rather than from the ideal spectrum, so only the
        // magnitude step is judged.
        const double exact = hypot(static_cast<double>(block[k].re), static_cast<double>(block[k].im));
        if (fabs(values[k] - exact) > 1e-6 * exact) failAt("zebcbMag", k, exact, values[k], exact);
    }

    // The following steps work in place. Each one is preceded by a snapshot in before, from which
    // its expected values are computed; a step added here needs a fresh snapshot too.
    std::vector<float> before(values, values + kSize);
    thresh(values, kSize, kFloor, THRESH_LT);
    for (int k = 0; k < kSize; ++k) {
        // A value equal to the floor stays as it is. After this step nothing is below kFloor, so
        // the logarithm never sees a zero.
        const float expected = before[k] < kFloor ? kFloor : before[k];
        if (bits(values[k]) != bits(expected)) failAt("zebsbThresh1", k, before[k], values[k], expected);
    }

    before.assign(values, values + kSize);
    lg(values, kSize);
    for (int k = 0; k < kSize; ++k) {
        const double exact = log10(static_cast<double>(before[k]));
        if (fabs(values[k] - exact) > 1e-6) failAt("zebsbLg1", k, before[k], values[k], exact);
    }

    // The real-vector arithmetic is correctly rounded in every tier: the
    // double result of float operands, rounded once to float, is exact.
    auto expectArithmetic = [&](const char* step, auto op) {
        for (int k = 0; k < kSize; ++k) {
            const float expected = static_cast<float>(op(static_cast<double>(before[k])));
            if (bits(values[k]) != bits(expected)) failAt(step, k, before[k], values[k], expected);
        }
    };
    before.assign(values, values + kSize);
    mpy(20.0f, values, kSize);
    expectArithmetic("zebsbMpy1 (dB)", [](double x) { return 20.0 * x; });

    const float top = sMax(values, kSize);
    const float bottom = sMin(values, kSize);
    if (top != *std::max_element(values, values + kSize)) failAt("zebsMax", 0, 0, top, 0);
    if (bottom != *std::min_element(values, values + kSize)) failAt("zebsMin", 0, 0, bottom, 0);
    // Written as a negation so that a NaN fails too. It also keeps the division by top - bottom
    // below from dividing by zero.
    if (!(top > bottom)) return fail("no dynamic range for the display scaling");

    before.assign(values, values + kSize);
    sub(bottom, values, kSize);
    expectArithmetic("zebsbSub1", [&](double x) { return x - static_cast<double>(bottom); });
    // Maps the range from bottom to top onto 0 to 255: a span of 80 dB gives 3.1875 per dB.
    const float scale = 255.0f / (top - bottom);
    before.assign(values, values + kSize);
    mpy(scale, values, kSize);
    expectArithmetic("zebsbMpy1 (scale)", [&](double x) { return x * static_cast<double>(scale); });

    // Filled with a nonzero pattern so that bytes the conversion fails to write do not pass for
    // zeros.
    memset(bytes, 0xA5, kSize);
    toInt(values, bytes, kSize, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
    for (int k = 0; k < kSize; ++k) {
        // nearbyint follows the current rounding mode, by default nearest with ties to even, so
        // 2.5 becomes 2. The clamp mirrors the saturation, needed when the rounded scale puts the
        // top value just past 255.
        const double rounded = std::clamp(nearbyint(static_cast<double>(values[k])), 0.0, 255.0);
        if (bytes[k] != rounded) failAt("zebsbFloatToInt", k, values[k], bytes[k], rounded);
    }

    // The whole chain in double precision, for the picture as a whole.
    std::vector<double> decibels(kSize);
    // Starts again from input and uses no library result, so errors that pass each step's own
    // tolerance but add up along the chain still show here.
    for (int k = 0; k < kSize; ++k) {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < kSize; ++j) {
            const double w = 0.5 - 0.5 * cos(2.0 * kPi * j / (kSize - 1));
            const double phase = -2.0 * kPi * ((static_cast<long long>(j) * k) % kSize) / kSize;
            re += w * (input[j].re * cos(phase) - input[j].im * sin(phase));
            im += w * (input[j].re * sin(phase) + input[j].im * cos(phase));
        }
        // The floor is applied to the magnitude before the logarithm, as in the pipeline; bins
        // without signal end at -60 dB.
        decibels[k] = 20.0 * log10(std::max(hypot(re, im), static_cast<double>(kFloor)));
    }
    const double refTop = *std::max_element(decibels.begin(), decibels.end());
    const double refBottom = *std::min_element(decibels.begin(), decibels.end());
    for (int k = 0; k < kSize; ++k) {
        // Uses the reference's own extremes, not top and bottom, so an error in the library's
        // range shows as well.
        const double expected = (decibels[k] - refBottom) * 255.0 / (refTop - refBottom);
        // Rounding to a byte alone accounts for up to 0.5; the rest of the tolerance is left for
        // the float steps and the window weights.
        if (fabs(bytes[k] - expected) > 1.0) failAt("display byte", k, decibels[k], bytes[k], expected);
    }
    printf("display bytes at the tones: %d (bin %d), %d (bin %d), %d (bin 9)\n", bytes[kToneBins[0]],
           kToneBins[0], bytes[kToneBins[1]], kToneBins[1], bytes[9]);

    // Called with the same order as the forward transform, while block is still allocated. The
    // blocks then go back through zebFree, since they came from the library's allocators.
    fft(block, kOrder, FFT_RELEASE);
    zebFree(bytes);
    zebFree(values);
    zebFree(block);
}

}  // namespace

int main() {
    g_dll = LoadLibraryA("HalvoZEB.dll");
    if (g_dll == nullptr) {
        fprintf(stderr, "FAIL: LoadLibraryA(HalvoZEB.dll): error %lu\n", GetLastError());
        return 1;
    }
    // Counts as one failure however many exports are wrong, and the later checks still run. The
    // version check has to precede the pipeline, because it sets the tier shown in the pipeline's
    // messages.
    if (!checkLookups()) ++g_failures;
    checkVersionAndScalars();
    checkPipeline();
    printf("%s\n", g_failures == 0 ? "PASS" : "FAILED");
    return g_failures == 0 ? 0 : 1;
}
