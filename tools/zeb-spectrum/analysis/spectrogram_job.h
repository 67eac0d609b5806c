// The spectrogram mode's analysis: each block's levels (the core's
// spectrogram), their codes for the plot's rows, and the levels in the
// scale shown for the CSV and the .npy; then the plot.
#pragma once

#include "audio/sample_source.h"
#include "output_files.h"
#include "run.h"
#include "run_notes.h"

// 0 when done, else the exit status.
int runSpectrogram(Run& run, SampleSource& source, OutputFiles& files, RunNotes& notes);
