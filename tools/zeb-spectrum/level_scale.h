// From levels relative to a full-scale sine (dBFS) to power spectral
// density (dB re 1 FS^2/Hz), one-sided, as scipy.signal.welch and
// spectrogram give it with scaling='density': |X|^2 / (rate * sum(w^2)),
// doubled except at DC and the Nyquist frequency.
#pragma once

#include <string>

#include "window_function.h"

struct DensityOffset {
    double interior = 0.0;  // dB to add to a bin's dBFS level
    double edge = 0.0;      // at DC and the Nyquist frequency
    bool isEdge(int bin, int bins) const { return bin == 0 || bin == bins - 1; }
    double at(int bin, int bins) const { return isEdge(bin, bins) ? edge : interior; }
};

// The dBFS levels are 20 log10(2|X| / sum(w)) inside the band and
// 20 log10(|X| / sum(w)) at its edges, where a sine's power is not split
// between a positive and a negative frequency.
DensityOffset densityOffset(const WindowSums& sums, double rate);

// What the plots and CSV headers call the levels.
std::string levelUnit(bool density);       // "dBFS" or "dB re 1 FS^2/Hz"
std::string levelShortUnit(bool density);  // "dBFS" or "dB/Hz"
