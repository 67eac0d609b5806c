// The strongest tones of an averaged spectrum.
#pragma once

#include <vector>

struct Peak {
    int bin = 0;
    double frequency = 0.0;  // Hz, interpolated between bins
    double level = 0.0;      // dBFS of the tone (a full-scale sine reads 0)
};

// Local maxima of power (relative to a full-scale sine) within bins
// [first, last] and above minLevel dBFS, strongest first, at most count.
// enbw is the window's equivalent noise bandwidth in bins, lobeBins the
// half-width of its main lobe.
std::vector<Peak> findPeaks(const std::vector<double>& power, int first, int last, double binHz, double enbw,
                            double minLevel, int count, double lobeBins = 2.0);
