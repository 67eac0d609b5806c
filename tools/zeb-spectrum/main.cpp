// zeb-spectrum: the display spectrum of a built-in test signal, computed by
// HalvoZEB in one pass (allocate, copy, window, FFT, magnitude, floor, dB,
// display scaling, conversion to bytes), checked against a double-precision
// computation of the same chain, drawn on the terminal and written as PNG.
//
//   zeb-spectrum [output.png]      (default zeb-spectrum.png)
//
// The exit status is 0 when every check passed, 1 otherwise.
#include <HalvoZEB.h>
#include <cpuid.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "png_writer.h"

namespace {

constexpr int kOrder = 10;
constexpr int kSize = 1 << kOrder;     // samples per block
constexpr int kBins = kSize / 2;       // displayed bins: 0 up to below Nyquist
constexpr float kFloor = 1e-4f;        // -80 dB; keeps zeros away from the log
constexpr int kChartColumns = 64;
constexpr int kChartRows = 16;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
    double frequency;  // in units of the sample rate
    double amplitude;
};
// The stronger tone first: the checks expect the peaks in this order.
constexpr Tone kTones[] = {{0.11, 1.0}, {0.27, 0.3}};
constexpr double kNoiseAmplitude = 0.004;

// A fixed generator, so that every platform sees the same samples.
struct XorShift32 {
    uint32_t state = 0x2545F491u;
    double uniform() {  // in [-1, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state >> 8) * (1.0 / 8388608.0) - 1.0;
    }
};

std::vector<FloatComplex> testSignal() {
    std::vector<FloatComplex> samples(kSize);
    XorShift32 noise;
    for (int j = 0; j < kSize; ++j) {
        double x = kNoiseAmplitude * noise.uniform();
        for (const Tone& tone : kTones) x += tone.amplitude * cos(2.0 * kPi * tone.frequency * j);
        samples[j] = FloatComplex{static_cast<float>(x), 0.0f};
    }
    return samples;
}

// The tier a library name stands for, -1 for an unknown name.
int tierOfLibraryName(const char* name) {
    if (name == nullptr) return -1;
    if (strcmp(name, "zebgnl.lib") == 0) return 0;
    if (strcmp(name, "zebs1l.lib") == 0) return 4;
    if (strcmp(name, "zebs2l.lib") == 0) return 5;
    return -1;
}

// The highest tier this processor can run, from the same CPUID rules the
// library applies (base family field only).
int processorTier(unsigned& family, bool& sse, bool& sse2) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    family = 0;
    sse = sse2 = false;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0 || eax == 0) return -1;
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    family = (eax >> 8) & 0xF;
    sse = (edx >> 25) & 1;
    sse2 = (edx >> 26) & 1;
    if (family == 15 && sse2) return 5;
    if (family == 6 && sse) return 4;
    return 0;
}

bool isAligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31) == 0; }

struct Spectrum {
    std::vector<float> decibels;  // kBins values, before display scaling
    std::vector<uint8_t> display; // kBins values, 0..255
    float maxDecibels = 0.0f;
    float minDecibels = 0.0f;
};

// The library chain. Returns false (with a message) when a buffer cannot be
// had or the data cannot be scaled for display.
bool librarySpectrum(const std::vector<FloatComplex>& signal, Spectrum& out) {
    FloatComplex* block = zebcMalloc(kSize);
    float* magnitude = zebsMalloc(kSize);
    float* decibels = zebsMalloc(kBins);
    uint8_t* display = reinterpret_cast<uint8_t*>(zebsMalloc(kBins / 4));
    bool ok = true;
    if (block == nullptr || magnitude == nullptr || decibels == nullptr || display == nullptr) {
        fprintf(stderr, "error: zebcMalloc/zebsMalloc returned null\n");
        ok = false;
    } else if (!isAligned32(block) || !isAligned32(magnitude) || !isAligned32(decibels) ||
               !isAligned32(display)) {
        fprintf(stderr, "error: a block from zebcMalloc/zebsMalloc is not 32-byte aligned\n");
        ok = false;
    }
    if (ok) {
        zebcbCopy(signal.data(), block, kSize);
        zebcWinHann(block, kSize);
        zebcFft(block, kOrder, FFT_FORWARD);
        zebcbMag(block, magnitude, kSize);
        zebsbThresh1(magnitude, kSize, kFloor, THRESH_LT);
        zebsbLg1(magnitude, kSize);
        zebsbMpy1(20.0f, magnitude, kSize);
        zebsbCopy(magnitude, decibels, kBins);

        const float top = zebsMax(magnitude, kBins);
        const float bottom = zebsMin(magnitude, kBins);
        out.maxDecibels = top;
        out.minDecibels = bottom;
        if (!(top > bottom) || !isfinite(top) || !isfinite(bottom)) {
            fprintf(stderr, "error: the spectrum has no usable range (max %g dB, min %g dB)\n",
                    top, bottom);
            ok = false;
        } else {
            zebsbSub1(bottom, magnitude, kBins);
            zebsbMpy1(255.0f / (top - bottom), magnitude, kBins);
            memset(display, 0, kBins);
            zebsbFloatToInt(magnitude, display, kBins, 8,
                            CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
            out.decibels.assign(decibels, decibels + kBins);
            out.display.assign(display, display + kBins);
        }
        zebcFft(block, kOrder, FFT_RELEASE);
    }
    zebFree(display);
    zebFree(decibels);
    zebFree(magnitude);
    zebFree(block);
    return ok;
}

// The same chain in double precision with a direct DFT.
std::vector<int> referenceDisplay(const std::vector<FloatComplex>& signal) {
    std::vector<double> windowed(kSize);
    for (int k = 0; k < kSize; ++k)
        windowed[k] = signal[k].re * (0.5 - 0.5 * cos(2.0 * kPi * k / (kSize - 1)));
    std::vector<double> cosTable(kSize), sinTable(kSize);
    for (int k = 0; k < kSize; ++k) {
        cosTable[k] = cos(2.0 * kPi * k / kSize);
        sinTable[k] = sin(2.0 * kPi * k / kSize);
    }
    std::vector<double> decibels(kBins);
    for (int k = 0; k < kBins; ++k) {
        double re = 0.0, im = 0.0;
        for (int j = 0; j < kSize; ++j) {
            const int phase = static_cast<int>((static_cast<int64_t>(j) * k) % kSize);
            re += windowed[j] * cosTable[phase];
            im -= windowed[j] * sinTable[phase];
        }
        decibels[k] = 20.0 * log10(std::max(sqrt(re * re + im * im), double{kFloor}));
    }
    const double top = *std::max_element(decibels.begin(), decibels.end());
    const double bottom = *std::min_element(decibels.begin(), decibels.end());
    std::vector<int> display(kBins);
    for (int k = 0; k < kBins; ++k)
        display[k] = static_cast<int>(lrint((decibels[k] - bottom) * 255.0 / (top - bottom)));
    return display;
}

struct Peak {
    int bin;
    float decibels;
};

// Local maxima, highest first.
std::vector<Peak> findPeaks(const std::vector<float>& decibels) {
    std::vector<Peak> peaks;
    for (int k = 1; k + 1 < kBins; ++k)
        if (decibels[k] > decibels[k - 1] && decibels[k] >= decibels[k + 1])
            peaks.push_back(Peak{k, decibels[k]});
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& a, const Peak& b) { return a.decibels > b.decibels; });
    return peaks;
}

void printChart(const Spectrum& spectrum) {
    constexpr int binsPerColumn = kBins / kChartColumns;
    int heights[kChartColumns];
    for (int c = 0; c < kChartColumns; ++c) {
        int top = 0;
        for (int k = c * binsPerColumn; k < (c + 1) * binsPerColumn; ++k)
            top = std::max(top, int{spectrum.display[k]});
        heights[c] = (top * kChartRows + 127) / 255;
    }
    const float range = spectrum.maxDecibels - spectrum.minDecibels;
    for (int row = kChartRows; row >= 1; --row) {
        if (row == kChartRows || row % 4 == 0)
            printf("%6.1f dB |", spectrum.minDecibels + range * row / kChartRows);
        else
            printf("          |");
        for (int c = 0; c < kChartColumns; ++c) putchar(heights[c] >= row ? '#' : ' ');
        putchar('\n');
    }
    printf("%6.1f dB +", spectrum.minDecibels);
    for (int c = 0; c < kChartColumns; ++c) putchar(c % 16 == 0 ? '+' : '-');
    printf("\n           0               0.125           0.25            0.375     0.5 fs\n");
}

// The display spectrum as a filled plot, two pixels per bin, with grid lines
// every 10 dB below the maximum and every 0.05 of the sample rate.
bool writeSpectrumPng(const char* path, const Spectrum& spectrum) {
    constexpr int width = 2 * kBins, height = 360;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(x, y, 14, 16, 24);
    const float range = spectrum.maxDecibels - spectrum.minDecibels;
    for (float db = spectrum.maxDecibels; db >= spectrum.minDecibels; db -= 10.0f) {
        const int y = (height - 1) - static_cast<int>((db - spectrum.minDecibels) / range * (height - 1));
        for (int x = 0; x < width; ++x) put(x, y, 44, 48, 64);
    }
    for (int step = 0; step * 0.05 < 0.5; ++step) {
        const int x = static_cast<int>(step * 0.05 * kSize * 2);
        for (int y = 0; y < height; ++y) put(x, y, 44, 48, 64);
    }
    for (int x = 0; x < width; ++x) {
        const int value = spectrum.display[x / 2];
        const int top = (height - 1) - value * (height - 1) / 255;
        for (int y = top; y < height; ++y) {
            const int level = (height - 1 - y) * 255 / (height - 1);
            put(x, y, static_cast<uint8_t>(40 + level * 215 / 255), static_cast<uint8_t>(90 + level / 2),
                static_cast<uint8_t>(200 - level * 150 / 255));
        }
        put(x, top, 255, 255, 255);
    }
    // Ticks at the tones' frequencies along the top edge.
    for (const Tone& tone : kTones) {
        const int x = static_cast<int>(tone.frequency * kSize * 2);
        for (int y = 0; y < 10; ++y)
            for (int dx = -1; dx <= 1; ++dx) put(x + dx, y, 255, 80, 80);
    }
    return writePng(path, width, height, rgb.data());
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = argc > 1 ? argv[1] : "zeb-spectrum.png";
    if (argc > 2 || (argc > 1 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))) {
        fprintf(stderr, "usage: zeb-spectrum [output.png]\n");
        return argc > 2 ? 1 : 0;
    }
    int failures = 0;

    const LibVersion* version = zebGetLibVersion();
    const int tier = version != nullptr ? tierOfLibraryName(version->libraryName) : -1;
    if (tier < 0) {
        fprintf(stderr, "error: unknown library name \"%s\"\n",
                version != nullptr && version->libraryName != nullptr ? version->libraryName : "(null)");
        return 1;
    }
    printf("HalvoZEB %d.%d (%s, %s): tier %d\n", version->majorVersion, version->minorVersion,
           version->libraryName, version->internalVersionText, tier);
    unsigned family;
    bool sse, sse2;
    const int possible = processorTier(family, sse, sse2);
    printf("processor: family %u, SSE %s, SSE2 %s: up to tier %d\n", family, sse ? "yes" : "no",
           sse2 ? "yes" : "no", possible);
    if (tier > possible) {
        fprintf(stderr, "error: tier %d is bound on a processor that allows tier %d at most\n",
                tier, possible);
        ++failures;
    } else if (tier != possible) {
        printf("note: tier %d is not complete in this build, so the library fell back\n",
               possible);
    }

    const std::vector<FloatComplex> signal = testSignal();
    Spectrum spectrum;
    if (!librarySpectrum(signal, spectrum)) return 1;

    printf("\n%d samples (order %d), Hann window; tones at", kSize, kOrder);
    for (const Tone& tone : kTones)
        printf(" %.3f fs (%+.1f dB)", tone.frequency, 20.0 * log10(tone.amplitude / kTones[0].amplitude));
    printf(", noise %.3f\n\n", kNoiseAmplitude);
    printChart(spectrum);

    // The two tones must be the two highest peaks, in order of amplitude.
    const std::vector<Peak> peaks = findPeaks(spectrum.decibels);
    constexpr int toneCount = sizeof kTones / sizeof kTones[0];
    printf("\n");
    for (int t = 0; t < toneCount; ++t) {
        const double expectedBin = kTones[t].frequency * kSize;
        if (static_cast<int>(peaks.size()) <= t) {
            fprintf(stderr, "error: no peak for the tone at %.3f fs\n", kTones[t].frequency);
            ++failures;
            continue;
        }
        const Peak& peak = peaks[t];
        const bool near = fabs(peak.bin - expectedBin) <= 1.0;
        printf("peak %d: bin %d (%.4f fs), %.1f dB, display %d; tone at bin %.1f: %s\n", t + 1,
               peak.bin, static_cast<double>(peak.bin) / kSize, peak.decibels,
               spectrum.display[peak.bin], expectedBin, near ? "ok" : "WRONG");
        if (!near) ++failures;
    }
    if (peaks.size() >= static_cast<size_t>(toneCount) + 1)
        printf("highest other peak: bin %d, %.1f dB\n", peaks[toneCount].bin,
               peaks[toneCount].decibels);

    // Every displayed value against the double-precision chain.
    const std::vector<int> reference = referenceDisplay(signal);
    int worst = 0, worstBin = 0, mismatches = 0;
    for (int k = 0; k < kBins; ++k) {
        const int difference = abs(spectrum.display[k] - reference[k]);
        if (difference > worst) {
            worst = difference;
            worstBin = k;
        }
        if (difference > 1) {
            if (mismatches < 8)
                fprintf(stderr, "error: bin %d: display %d, double-precision reference %d\n", k,
                        spectrum.display[k], reference[k]);
            ++mismatches;
        }
    }
    printf("display against the double-precision chain: largest difference %d (bin %d)%s\n",
           worst, worstBin, mismatches == 0 ? "" : ", out of tolerance");
    if (mismatches > 0) ++failures;
    const auto [lowest, highest] = std::minmax_element(spectrum.display.begin(), spectrum.display.end());
    if (*lowest != 0 || *highest != 255) {
        fprintf(stderr, "error: the display values span %d..%d instead of 0..255\n", *lowest, *highest);
        ++failures;
    }

    if (!writeSpectrumPng(output, spectrum)) {
        fprintf(stderr, "error: cannot write %s\n", output);
        ++failures;
    } else {
        printf("wrote %s\n", output);
    }
    if (failures > 0) fprintf(stderr, "zeb-spectrum: %d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
