// Levels: powers and magnitudes relative to a full-scale sine to dB (dBFS),
// the density scale, and levels to display codes and pixel rows.
//
// The density scale is power spectral density (dB re 1 FS^2/Hz), one-sided,
// as scipy.signal.welch and spectrogram give it with scaling='density':
// |X|^2 / (rate * sum(w^2)), doubled except at DC and the Nyquist frequency.
#pragma once

#include <stdint.h>

#include <string>

#include "windows/window_table.h"

// Magnitudes (1.0 a full-scale sine) below this read as it: -200 dBFS.
constexpr float kFloorAmplitude = 1e-10f;

// Magnitudes to levels in dBFS in place, 20 log10 through the library.
void amplitudesToDecibels(float* values, int count);
// Powers (the squares of magnitudes) to levels in dBFS, 10 log10 of each
// rounded to single precision (in double where a power passes 1e30, beyond
// what a float holds squared).
void powersToDecibels(const double* powers, float* levels, int count);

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
// dBFS levels of bins first..first+count of a spectrum of bins bins to
// density, in place.
void toDensity(const DensityOffset& offset, float* levels, int first, int count, int bins);

// What the plots and CSV headers call the levels.
std::string levelUnit(bool density);       // "dBFS" or "dB re 1 FS^2/Hz"
std::string levelShortUnit(bool density);  // "dBFS" or "dB/Hz"

// Levels to display codes 0..255 through the library: bottom maps to 0,
// bottom + range to 255, anything outside saturates. levels is left
// changed.
void levelsToCodesInPlace(float* levels, int count, float bottom, float range, uint8_t* codes);
// As levelsToCodesInPlace, keeping levels; scratch holds count floats.
void levelsToCodes(const float* levels, int count, float bottom, float range, float* scratch, uint8_t* codes);

// Levels to pixel rows below the top of a plot height pixels high, through
// the library: top maps to row 0, top - range to row height.
void levelsToRows(const float* levels, int count, float top, float range, float height, float* scratch,
                  int16_t* rows);
