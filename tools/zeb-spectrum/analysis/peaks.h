// The strongest tones of an averaged spectrum.
#pragma once

#include <functional>
#include <vector>

struct Peak {
    int bin = 0;
    double frequency = 0.0;  // Hz, interpolated between bins
    double level = 0.0;      // dBFS of the tone (a full-scale sine reads 0)
    // Wider than one tone through the window: tones closer than the main
    // lobe may be merged into it.
    bool merged = false;
};

// How the window spreads a tone, in bins of the FFT.
struct LobeShape {
    double enbw = 1.5;        // equivalent noise bandwidth
    double halfWidth = 2.0;   // main lobe, centre to first zero
    double sixDbWidth = 2.0;  // full width 6 dB down
    // The magnitude a bin shows of a tone that many bins away, relative to
    // the tone's own.
    std::function<double(double)> response;
    // Locate a tone between bins, and take its level, from the response
    // itself rather than from a parabola through three bins (which suits
    // Hann's rounded top, not a flat top or the rectangle's narrow lobe).
    bool fromResponse = false;
};

// Local maxima of power (relative to a full-scale sine) within bins
// [first, last], the lowest and highest bins included, above minLevel
// dBFS, strongest first, at most count.
std::vector<Peak> findPeaks(const std::vector<double>& power, int first, int last, double binHz,
                            const LobeShape& lobe, double minLevel, int count);
