// The spectrum mode's analysis: the Welch average of each stream (the
// core's averageSpectrum), its levels in the scale shown, the scale's top
// and bottom, and the peaks; then the report, the CSV and the plot.
#pragma once

#include "audio/sample_source.h"
#include "output_files.h"
#include "run.h"
#include "run_notes.h"
#include "spectrum_plot.h"

constexpr double kPeakClearance = 20.0;  // dB above the whole spectrum's median level
// The most the median's store of every block's powers may take.
constexpr double kMostMedianBytes = 4e9;

// 0 when done, else the exit status.
// With overlay, the curves join it (named after the input) and no plot of
// this input's own is drawn.
int runSpectrum(Run& run, SampleSource& source, OutputFiles& files, RunNotes& notes,
                SpectrumPlot* overlay = nullptr);
// The averaged spectra that --overlay gathered, on one plot; 0 or the exit status.
int drawOverlay(const Options& options, SpectrumPlot& overlay, const std::string& path);
