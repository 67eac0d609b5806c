// The spectrum mode's analysis: the Welch average of each stream (the
// core's averageSpectrum), its levels in the scale shown, the scale's top
// and bottom, and the peaks; then the report, the CSV and the plot.
#pragma once

#include "audio/sample_source.h"
#include "output_files.h"
#include "run.h"
#include "run_notes.h"

constexpr double kPeakClearance = 20.0;  // dB above the whole spectrum's median level

// 0 when done, else the exit status.
int runSpectrum(Run& run, SampleSource& source, OutputFiles& files, RunNotes& notes);
