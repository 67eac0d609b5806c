// One thread's share of the library chain: a block of samples through the
// window (one multiply by values computed once per analysis, as the block is
// copied into the transform's buffer), the forward FFT of real data, the
// magnitude and the level scale, so that a full-scale
// sine centred on a bin reads 1 (0 dBFS) and a DC offset reads its value.
// Each worker thread owns one, so each has its own buffers and its own FFT
// tables in its library context.
#pragma once

#include <HalvoZEB.h>
#include <stdint.h>

#include "transform/real_fft.h"
#include "windows/window.h"

class BlockAnalyzer {
public:
    // The window may be shorter than the FFT (a file shorter than one
    // block): it covers the samples that exist, the rest are zero.
    BlockAnalyzer(int order, const Window& window);
    ~BlockAnalyzer();
    BlockAnalyzer(const BlockAnalyzer&) = delete;
    BlockAnalyzer& operator=(const BlockAnalyzer&) = delete;

    bool ok() const { return ok_; }
    int size() const { return size_; }
    int bins() const { return bins_; }  // 0 up to the Nyquist frequency

    // Magnitudes of bins() bins, relative to a full-scale sine (1.0 at
    // 0 dBFS). The library writes them past the cache and they are fetched
    // back at once: a caller that reads them after the next block's
    // transform finds them there.
    void magnitudes(const float* samples, float* out);
    // The power of each of bins() bins (the square of its magnitude) added
    // to sum, in double, taken from the transform without the magnitude's
    // root.
    void addPowers(const float* samples, double* sum);
    // Levels in dBFS of bins() bins.
    void decibels(const float* samples, float* out);

private:
    // The block times the weights into the transform's buffer, zeros past
    // the window.
    void fillFrame(const float* samples);

    int size_;
    int bins_;
    int windowLength_;
    RealFft fft_;
    bool ok_ = false;
    float* weights_ = nullptr;  // the window times the level scale
    FloatComplex* frame_ = nullptr;
    FloatComplex* spectrum_ = nullptr;
};
