// One thread's share of the library chain: a block of samples through the
// Hann window, the forward FFT and the magnitude, scaled so that a full-scale
// sine centred on a bin reads 1 (0 dBFS). Each worker thread owns one, so
// each has its own buffers and its own FFT tables in its library context.
#pragma once

#include <HalvoZEB.h>
#include <stdint.h>

class BlockAnalyzer {
public:
    // window: size coefficients applied by a multiply; null for the
    // library's Hann window.
    explicit BlockAnalyzer(int order, const float* window = nullptr);
    ~BlockAnalyzer();
    BlockAnalyzer(const BlockAnalyzer&) = delete;
    BlockAnalyzer& operator=(const BlockAnalyzer&) = delete;

    bool ok() const { return ok_; }
    int size() const { return size_; }
    int bins() const { return bins_; }  // 0 up to the Nyquist frequency

    // Power of bins() bins, relative to a full-scale sine (1.0 at 0 dBFS).
    void power(const float* samples, float* out);
    // Levels in dBFS of bins() bins; magnitudes below kFloorAmplitude read
    // as the floor.
    void decibels(const float* samples, float* out);

    // sum(w) and sum(w^2) of the library's window of this size.
    double windowSum() const { return windowSum_; }
    double windowSquareSum() const { return windowSquareSum_; }

    static constexpr float kFloorAmplitude = 1e-10f;  // -200 dBFS

private:
    void magnitudes(const float* samples, float* out);

    int order_;
    int size_;
    int bins_;
    bool ok_ = false;
    float scale_ = 1.0f;
    double windowSum_ = 0.0;
    double windowSquareSum_ = 0.0;
    FloatComplex* block_ = nullptr;
    const float* window_ = nullptr;
    float* windowed_ = nullptr;
};

// Levels to display codes 0..255 through the library: bottom maps to 0,
// bottom + range to 255, anything outside saturates. scratch holds count
// floats.
void levelsToCodes(const float* levels, int count, float bottom, float range, float* scratch, uint8_t* codes);

// Levels to pixel rows below the top of a plot height pixels high, through
// the library: top maps to row 0, top - range to row height.
void levelsToRows(const float* levels, int count, float top, float range, float height, float* scratch,
                  int16_t* rows);
