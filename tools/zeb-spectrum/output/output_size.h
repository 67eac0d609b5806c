// What a spectrogram's CSV and .npy will take on disk, worked out before
// they are written, so that a run about to write gigabytes says so first.
#pragma once

#include <stdint.h>

#include <string>

// Past this an output far larger than its input gets a warning.
constexpr int64_t kLargeOutputBytes = 1000000000;

struct SpectrogramShape {
    int64_t blocks = 0;
    double firstTime = 0.0, timeStep = 0.0;  // s, of the blocks' centres
    int firstBin = 0, lastBin = 0;
    double binHz = 0.0;
    int streams = 1;
};

// The CSV as the spectrogram writes it: a line per block and bin, time,
// frequency and a level per stream.
int64_t spectrogramCsvBytes(const SpectrogramShape& shape);
// The .npy: its header and a float per block, stream and bin.
int64_t spectrogramNpyBytes(const SpectrogramShape& shape);
// "3.7 GB", "280 kB": decimal units, as file managers show them.
std::string decimalSize(int64_t bytes);
