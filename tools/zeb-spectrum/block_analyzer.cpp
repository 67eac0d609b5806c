/*
 * Turns a block of samples into scaled magnitudes, powers or decibels, and levels into display
 * codes or pixel rows. power() and decibels() both start from magnitudes(), which overwrites the
 * one shared block_, so an analyzer serves one call at a time. ok() must be true before any of
 * them is used.
 */
#include "block_analyzer.h"

// Order 10 gives 1024 samples and 513 bins. If the allocation fails, ok_ stays false.
BlockAnalyzer::BlockAnalyzer(int order) : order_(order), size_(1 << order), bins_(size_ / 2 + 1) {
    block_ = zebcMalloc(size_);
    if (block_ == nullptr) return;
    // The window's own sums, measured on a block of ones, set the scale.
    zebcbSet(1.0f, 0.0f, block_, size_);
    zebcWinHann(block_, size_);
    for (int k = 0; k < size_; ++k) windowSum_ += block_[k].re;
    // The block already holds the window, so applying it again leaves its squares to be summed.
    zebcWinHann(block_, size_);
    for (int k = 0; k < size_; ++k) windowSquareSum_ += block_[k].re;
    // A sine of amplitude A centred on a bin has |X| = A sum(w) / 2.
    scale_ = static_cast<float>(2.0 / windowSum_);
    ok_ = true;
}

BlockAnalyzer::~BlockAnalyzer() {
    // The thread's context frees its tables only when the thread ends.
    if (ok_) zebcFft(block_, order_, FFT_RELEASE);
    zebFree(block_);
}

void BlockAnalyzer::magnitudes(const float* samples, float* out) {
    for (int k = 0; k < size_; ++k) block_[k] = FloatComplex{samples[k], 0.0f};
    zebcWinHann(block_, size_);
    zebcFft(block_, order_, FFT_FORWARD);
    zebcbMag(block_, out, bins_);
    zebsbMpy1(scale_, out, bins_);
}

void BlockAnalyzer::power(const float* samples, float* out) {
    magnitudes(samples, out);
    zebsbMpy2(out, out, bins_);
}

void BlockAnalyzer::decibels(const float* samples, float* out) {
    magnitudes(samples, out);
    // Raising small magnitudes first keeps log10 away from zero; digital silence reads 20 *
    // log10(1e-10) = -200.
    zebsbThresh1(out, bins_, kFloorAmplitude, THRESH_LT);
    zebsbLg1(out, bins_);
    zebsbMpy1(20.0f, out, bins_);
}

// With bottom -120 and range 120, a level of -30 becomes 90 * 2.125 = 191.25, code 191. levels is
// left untouched; range must not be zero.
void levelsToCodes(const float* levels, int count, float bottom, float range, float* scratch, uint8_t* codes) {
    zebsbCopy(levels, scratch, count);
    zebsbSub1(bottom, scratch, count);
    zebsbMpy1(255.0f / range, scratch, count);
    zebsbFloatToInt(scratch, codes, count, 8, CVRT_ROUND_NEAREST | CVRT_UNSIGNED | CVRT_SATURATE);
}

void levelsToRows(const float* levels, int count, float top, float range, float height, float* scratch,
                  int16_t* rows) {
    zebsbCopy(levels, scratch, count);
    zebsbSub1(top, scratch, count);
    // The negative factor makes rows grow downwards: with top 0, range 120 and height 600, a level
    // of -30 lands on row 150. Levels above top give negative rows, since saturation only applies
    // at the 16-bit limits.
    zebsbMpy1(-height / range, scratch, count);
    zebsbFloatToInt(scratch, rows, count, 16, CVRT_ROUND_NEAREST | CVRT_SATURATE);
}
