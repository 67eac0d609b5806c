#include "level_scale.h"

#include <math.h>

DensityOffset densityOffset(const WindowSums& sums, double rate) {
    // Interior: 2|X|^2 / (rate S2) over (2|X| / S1)^2 = S1^2 / (2 rate S2).
    // Edges: |X|^2 / (rate S2) over (|X| / S1)^2 = S1^2 / (rate S2).
    const double ratio = sums.sum * sums.sum / (rate * sums.squareSum);
    DensityOffset offset;
    offset.interior = 10.0 * log10(ratio / 2.0);
    offset.edge = 10.0 * log10(ratio);
    return offset;
}

std::string levelUnit(bool density) { return density ? "dB re 1 FS\xC2\xB2/Hz" : "dBFS"; }
std::string levelShortUnit(bool density) { return density ? "dB/Hz" : "dBFS"; }
