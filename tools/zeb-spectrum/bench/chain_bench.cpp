// The per-block chain of zeb-spectrum's spectrogram mode (Hann window,
// forward FFT, magnitude, floor, log10, dB scaling, conversion to display
// codes) over a whole file, on one thread, built three ways:
//   halvozeb  the library, as zeb-spectrum calls it (window computed once,
//             the real FFT as a complex one of half the size)
//   fftw      FFTW's complex transform, the other steps in plain loops
//   plain     a textbook radix-2 FFT and plain loops throughout
//   read      only reading and framing the file, for the baseline
//
//   zeb-spectrum-chain-bench BACKEND FILE [ORDER HOP]
//
// Prints the seconds taken, the real-time factor and the mean display code,
// so that the chains can be seen to agree.
#include <HalvoZEB.h>
#include <fftw3.h>
#include <math.h>
#include <sndfile.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "analysis/block_analyzer.h"
#include "levels/level_scale.h"
#include "windows/window_table.h"

namespace {

constexpr float kFloor = 1e-10f;
constexpr float kBottom = -120.0f, kRange = 120.0f;

struct Chain {
    virtual ~Chain() = default;
    // samples: size values; codes: size / 2 + 1 display codes.
    virtual void block(const float* samples, uint8_t* codes) = 0;
};

std::vector<float> hannWindow(int n) {
    std::vector<float> w(n);
    for (int k = 0; k < n; ++k) w[k] = static_cast<float>(0.5 - 0.5 * cos(2.0 * M_PI * k / (n - 1)));
    return w;
}

double windowSum(const std::vector<float>& w) {
    double s = 0.0;
    for (float v : w) s += v;
    return s;
}

// Magnitude onwards in plain loops, shared by the FFTW and plain chains.
void levelsAndCodes(const std::complex<float>* spectrum, int bins, float scale, uint8_t* codes) {
    for (int k = 0; k < bins; ++k) {
        // One-sided: DC and Nyquist are not doubled.
        float m = std::abs(spectrum[k]) * (k == 0 || k == bins - 1 ? 0.5f * scale : scale);
        m = std::max(m, kFloor);
        const float level = 20.0f * log10f(m);
        const long code = lrintf((level - kBottom) * (255.0f / kRange));
        codes[k] = static_cast<uint8_t>(std::clamp<long>(code, 0, 255));
    }
}

class LibraryChain final : public Chain {
public:
    explicit LibraryChain(int order)
        : bins_((1 << order) / 2 + 1), window_(makeWindow(WindowChoice{}, 1 << order)), analyzer_(order, *window_),
          levels_(zebsMalloc(bins_)) {}
    ~LibraryChain() override { zebFree(levels_); }
    void block(const float* samples, uint8_t* codes) override {
        analyzer_.decibels(samples, levels_);
        levelsToCodesInPlace(levels_, bins_, kBottom, kRange, codes);
    }

private:
    int bins_;
    std::unique_ptr<Window> window_;
    BlockAnalyzer analyzer_;
    float* levels_;
};

class FftwChain final : public Chain {
public:
    explicit FftwChain(int order) : size_(1 << order), window_(hannWindow(size_)) {
        data_ = fftwf_alloc_complex(size_);
        plan_ = fftwf_plan_dft_1d(size_, data_, data_, FFTW_FORWARD, FFTW_MEASURE);
        scale_ = static_cast<float>(2.0 / windowSum(window_));
    }
    ~FftwChain() override {
        fftwf_destroy_plan(plan_);
        fftwf_free(data_);
    }
    void block(const float* samples, uint8_t* codes) override {
        for (int k = 0; k < size_; ++k) {
            data_[k][0] = samples[k] * window_[k];
            data_[k][1] = 0.0f;
        }
        fftwf_execute(plan_);
        levelsAndCodes(reinterpret_cast<std::complex<float>*>(data_), size_ / 2 + 1, scale_, codes);
    }

private:
    int size_;
    std::vector<float> window_;
    fftwf_complex* data_;
    fftwf_plan plan_;
    float scale_ = 1.0f;
};

class PlainChain final : public Chain {
public:
    explicit PlainChain(int order)
        : order_(order), size_(1 << order), window_(hannWindow(size_)), data_(size_), twiddle_(size_ / 2) {
        for (int k = 0; k < size_ / 2; ++k)
            twiddle_[k] = std::complex<float>(static_cast<float>(cos(2.0 * M_PI * k / size_)),
                                              static_cast<float>(-sin(2.0 * M_PI * k / size_)));
        scale_ = static_cast<float>(2.0 / windowSum(window_));
    }
    void block(const float* samples, uint8_t* codes) override {
        for (int k = 0; k < size_; ++k) data_[k] = std::complex<float>(samples[k] * window_[k], 0.0f);
        // Bit reversal, then iterative radix-2 butterflies.
        for (int i = 1, j = 0; i < size_; ++i) {
            int bit = size_ >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(data_[i], data_[j]);
        }
        for (int length = 2; length <= size_; length <<= 1) {
            const int half = length / 2, stride = size_ / length;
            for (int start = 0; start < size_; start += length)
                for (int k = 0; k < half; ++k) {
                    const std::complex<float> t = twiddle_[k * stride] * data_[start + k + half];
                    data_[start + k + half] = data_[start + k] - t;
                    data_[start + k] += t;
                }
        }
        levelsAndCodes(data_.data(), size_ / 2 + 1, scale_, codes);
    }

private:
    int order_, size_;
    std::vector<float> window_;
    std::vector<std::complex<float>> data_;
    std::vector<std::complex<float>> twiddle_;
    float scale_ = 1.0f;
};

class NoChain final : public Chain {
public:
    explicit NoChain(int order) : bins_((1 << order) / 2 + 1) {}
    void block(const float* samples, uint8_t* codes) override { memset(codes, samples[0] > 0.0f, bins_); }

private:
    int bins_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: zeb-spectrum-chain-bench halvozeb|fftw|plain|read FILE [ORDER HOP]\n");
        return 2;
    }
    const std::string backend = argv[1];
    const int order = argc == 5 ? atoi(argv[3]) : 10;
    const int hop = argc == 5 ? atoi(argv[4]) : 512;
    const int size = 1 << order, bins = size / 2 + 1;
    SF_INFO info{};
    SNDFILE* file = sf_open(argv[2], SFM_READ, &info);
    if (file == nullptr || info.channels != 1) {
        fprintf(stderr, "%s: needs a mono audio file (%s)\n", argv[2], sf_strerror(file));
        return 2;
    }
    std::unique_ptr<Chain> chain;
    if (backend == "halvozeb") chain = std::make_unique<LibraryChain>(order);
    else if (backend == "fftw") chain = std::make_unique<FftwChain>(order);
    else if (backend == "plain") chain = std::make_unique<PlainChain>(order);
    else if (backend == "read") chain = std::make_unique<NoChain>(order);
    else {
        fprintf(stderr, "unknown backend %s\n", backend.c_str());
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    // The file streams through a window of one block, moved by the hop.
    std::vector<float> window(size, 0.0f);
    std::vector<uint8_t> codes(bins);
    uint64_t codeSum = 0, blocks = 0;
    sf_count_t filled = sf_readf_float(file, window.data(), size);
    while (filled == size) {
        chain->block(window.data(), codes.data());
        for (int k = 0; k < bins; ++k) codeSum += codes[k];
        ++blocks;
        memmove(window.data(), window.data() + hop, sizeof(float) * (size - hop));
        const sf_count_t got = sf_readf_float(file, window.data() + size - hop, hop);
        filled = size - hop + got;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sf_close(file);
    const double audio = static_cast<double>(info.frames) / info.samplerate;
    printf("%-9s %8llu blocks  %8.2f s  %8.0fx real time  mean code %.4f\n", backend.c_str(),
           static_cast<unsigned long long>(blocks), seconds, audio / seconds,
           blocks > 0 ? static_cast<double>(codeSum) / (static_cast<double>(blocks) * bins) : 0.0);
    return 0;
}
