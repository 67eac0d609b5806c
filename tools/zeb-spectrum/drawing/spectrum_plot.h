// The averaged spectrum as a plot: level against frequency on a linear, log
// or mel axis, one curve per stream, with the strongest peaks marked and
// labelled.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "frequency_scale.h"
#include "plot_canvas.h"

struct PlotPeak {
    double frequency = 0.0;  // Hz
    double level = 0.0;      // where its mark sits, in the plot's unit
    std::string label;       // e.g. "1.00 kHz  -6.0 dBFS"
    // A band (wider than one tone): an open diamond on the curve, a bar
    // from low to high Hz beneath it.
    bool band = false;
    double low = 0.0, high = 0.0;
    // A harmonic of a listed tone: a small dot, no label.
    bool harmonic = false;
};

struct SpectrumCurve {
    std::string name;           // in the legend when there are several
    std::vector<float> levels;  // of the bins drawn
    // Hz of levels[0] and between levels; NaN: the plot's (curves of inputs
    // at other rates or FFT sizes have their own).
    double firstBinHz = NAN, binHz = NAN;
    std::vector<PlotPeak> peaks;  // strongest first
};

struct SpectrumPlot {
    std::string title, subtitle;
    FrequencyScaleKind frequencyScale = FrequencyScaleKind::Linear;
    double fmin = 0.0, fmax = 1.0;  // Hz at the plot's edges
    double firstBinHz = 0.0, binHz = 1.0;
    double bottom = -120.0, top = 0.0;
    std::string levelName = "Level (dBFS)";
    std::vector<SpectrumCurve> curves;
    int width = 1200, height = 620;
};

bool drawSpectrum(const SpectrumPlot& plot, ImageFormat format, FILE* file);
