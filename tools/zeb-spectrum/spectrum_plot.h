// The averaged spectrum as a PNG: level in dBFS against frequency, with the
// strongest peaks labelled.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "peaks.h"

struct SpectrumPlot {
    std::string title, subtitle;
    double fmin = 0.0, fmax = 1.0;   // Hz at the plot's edges
    double firstBinHz = 0.0, binHz = 1.0;
    std::vector<float> levels;       // dBFS of the bins shown
    double bottom = -120.0, top = 0.0;
    std::vector<Peak> peaks;
};

bool drawSpectrumPng(const SpectrumPlot& plot, FILE* file);
