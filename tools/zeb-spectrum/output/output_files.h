// The output stage's files: their names planned and checked before the
// work (against each other, the input and what exists), opened as
// temporary files, and committed over their targets at the end, with the
// .npy's axes beside it.
#pragma once

#include <stdio.h>

#include "npy_writer.h"
#include "run.h"
#include "safe_output.h"

struct OutputFiles {
    SafeOutput plot, csvFile, npyFile, axesFile;
    FILE* csv = nullptr;  // the CSV's stream (standard output for -), or null
    NpyWriter npy;
};

// Plans run.outputs and opens them for streams streams. 0 when they are
// open, else the exit status.
int openOutputs(Run& run, int streams, OutputFiles& files);
// A spectrogram's CSV or .npy far larger than its input (past
// kLargeOutputBytes) is said before it is written, with its size.
void warnLargeOutputs(const Run& run, int streams, RunNotes& notes);
// Finishes the .npy and its axes and commits every file. 0 when written,
// else the exit status.
int commitOutputs(const Run& run, OutputFiles& files);
// The notes' summary and "wrote ..." (unless quiet).
void printWritten(const Run& run, const RunNotes& notes);
