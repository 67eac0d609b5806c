#include "analysis/block_analyzer.h"

#include <string.h>

#include "levels/level_scale.h"

BlockAnalyzer::BlockAnalyzer(int order, const Window& window)
    : size_(1 << order), bins_(size_ / 2 + 1), windowLength_(window.length()), fft_(order) {
    weights_ = zebsMalloc(windowLength_);
    frame_ = zebcMalloc(size_ / 2);
    spectrum_ = zebcMalloc(bins_);
    if (weights_ == nullptr || frame_ == nullptr || spectrum_ == nullptr || window.sum() <= 0.0) return;
    // The level scale rides on the window, so each block takes one multiply:
    // a sine of amplitude A centred on a bin has |X| = A sum(w) / 2.
    zebsbCopy(window.values(), weights_, windowLength_);
    zebsbMpy1(static_cast<float>(2.0 / window.sum()), weights_, windowLength_);
    ok_ = true;
}

BlockAnalyzer::~BlockAnalyzer() {
    if (ok_) fft_.release(frame_);
    zebFree(spectrum_);
    zebFree(frame_);
    zebFree(weights_);
}

namespace {

// One pass from the block into the transform's buffer, where the library's
// copy and multiply in place would take two (a fifth of the time of a block
// at order 14); the products are the same.
void weighted(const float* __restrict samples, const float* __restrict weights, int count,
              float* __restrict frame) {
    for (int i = 0; i < count; ++i) frame[i] = samples[i] * weights[i];
}

}  // namespace

void BlockAnalyzer::fillFrame(const float* samples) {
    float* frame = reinterpret_cast<float*>(frame_);
    weighted(samples, weights_, windowLength_, frame);
    if (windowLength_ < size_) memset(frame + windowLength_, 0, sizeof(float) * (size_ - windowLength_));
}

void BlockAnalyzer::magnitudes(const float* samples, float* out) {
    fillFrame(samples);
    fft_.forward(frame_, spectrum_);
    zebcbMag(spectrum_, out, bins_);
    // The magnitudes bypass the cache on their way out; asked for back at
    // once, they are there when the caller reads them after the next
    // block's transform.
    for (int k = 0; k < bins_; k += 16) __builtin_prefetch(out + k);
    // The one-sided scale doubles each bin for its mirror image at negative
    // frequencies; DC and Nyquist are their own mirror.
    out[0] *= 0.5f;
    out[bins_ - 1] *= 0.5f;
}

void BlockAnalyzer::addPowers(const float* samples, double* sum) {
    fillFrame(samples);
    // Halved in amplitude, as magnitudes halves them.
    fft_.addPowers(frame_, 0.5f, sum);
}

void BlockAnalyzer::decibels(const float* samples, float* out) {
    magnitudes(samples, out);
    amplitudesToDecibels(out, bins_);
}
