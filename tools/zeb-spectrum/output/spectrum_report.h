// The spectrum's report on the terminal: the blocks averaged, each stream's
// chart, and its strongest peaks with their levels.
#pragma once

#include <stdint.h>

#include <vector>

#include "peak_search.h"
#include "run.h"
#include "spectrum_plot.h"

void printSpectrumReport(const Run& run, int64_t blocks, const SpectrumPlot& plot,
                         const std::vector<std::vector<zeb::peaks::Peak>>& peaks, double bottom, double top,
                         double resolutionHz);
