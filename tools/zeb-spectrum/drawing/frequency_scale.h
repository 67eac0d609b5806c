// The frequency axis: linear, logarithmic or mel, its tick marks, and the
// FFT bins behind each pixel row or column of a plot.
#pragma once

#include <string>
#include <vector>

enum class FrequencyScaleKind { Linear, Log, Mel };

// Reads lin|log|mel; false for anything else.
bool parseFrequencyScale(const std::string& text, FrequencyScaleKind& kind);
const char* frequencyScaleName(FrequencyScaleKind kind);

// The lowest frequency a log axis starts at unless --fmin says otherwise.
constexpr double kDefaultLogFmin = 20.0;

double hzToMel(double hz);
double melToHz(double mel);

struct FrequencyTick {
    double hz;
    std::string label;  // empty for a tick without a label
};

class FrequencyScale {
public:
    // fmin < fmax, and fmin > 0 on a log scale.
    FrequencyScale(FrequencyScaleKind kind, double fmin, double fmax);

    FrequencyScaleKind kind() const { return kind_; }
    double fmin() const { return fmin_; }
    double fmax() const { return fmax_; }
    // 0 at fmin, 1 at fmax.
    double position(double hz) const;
    double frequency(double position) const;

    // Ticks along an axis `pixels` long whose labels need `labelPixels` of
    // it each: on the linear and mel scales about evenly spaced round
    // values, on the log scale each decade with its 2 and 5 (labelled where
    // there is room) and the other whole multiples unlabelled.
    std::vector<FrequencyTick> ticks(double pixels, double labelPixels) const;
    // "Frequency (kHz)" for a linear axis past 5 kHz, otherwise "Frequency (Hz)".
    std::string axisName() const;

private:
    double coordinate(double hz) const;  // Hz, log10(Hz) or mel
    FrequencyScaleKind kind_;
    double fmin_, fmax_;
    double lo_, hi_;  // coordinates of fmin and fmax
};

// The bins behind one pixel row (or column) of a plot.
struct BinSpan {
    int first, last;
};

// For `pixels` equal slices of the axis, the first from fmin: the bins whose
// centres (k * binHz) fall in the slice or, where a slice is narrower than a
// bin, the bin that covers its middle. Every bin between firstBin and lastBin
// belongs to some slice.
std::vector<BinSpan> binsPerPixel(const FrequencyScale& scale, int pixels, double binHz, int firstBin, int lastBin);
