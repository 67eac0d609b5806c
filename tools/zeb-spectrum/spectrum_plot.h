// The averaged spectrum as a PNG: level in dBFS against frequency, one
// curve per stream, with the strongest peaks labelled.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "peaks.h"

struct SpectrumCurve {
    std::string name;            // in the legend when there are several
    std::vector<float> levels;   // dBFS of the bins shown
    std::vector<Peak> peaks;
};

struct SpectrumPlot {
    std::string title, subtitle;
    double fmin = 0.0, fmax = 1.0;   // Hz at the plot's edges
    double firstBinHz = 0.0, binHz = 1.0;
    double bottom = -120.0, top = 0.0;
    std::vector<SpectrumCurve> curves;
};

bool drawSpectrumPng(const SpectrumPlot& plot, FILE* file);
