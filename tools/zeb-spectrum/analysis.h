// Runs the blocks of a sample source through worker threads. Blocks go out
// in fixed groups and come back in order, so every result (sums included)
// is the same for any number of threads.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "audio_source.h"

struct BlockLayout {
    int order = 10;
    int size = 1024;
    int hop = 512;
    int bins = 513;
    int64_t blocks = 0;  // full blocks in the source; at least one, zero-padded
    const float* window = nullptr;  // size coefficients; null: the library's Hann
};

BlockLayout blockLayout(int order, int hop, int64_t frames);
// The groups of blocks handed to the workers.
int64_t groupCount(const BlockLayout& layout);

// The averaged spectrum: power per bin relative to a full-scale sine.
struct AveragedSpectrum {
    std::vector<double> power;
    int64_t blocks = 0;
    double windowSum = 0.0;
    double windowSquareSum = 0.0;
};

// Called in block order with a block's levels (dBFS, layout.bins values)
// and display codes (0..255 for bottom..bottom+range).
using BlockCallback = std::function<void(int64_t block, const float* levels, const uint8_t* codes)>;
// Called after each group with the blocks done so far.
using ProgressCallback = std::function<void(int64_t blocksDone)>;

struct RunResult {
    bool ok = true;
    std::string error;
};

RunResult averageSpectrum(SampleSource& source, const BlockLayout& layout, int threads,
                          const ProgressCallback& progress, AveragedSpectrum& out);

RunResult spectrogram(SampleSource& source, const BlockLayout& layout, int threads, float bottom, float range,
                      const ProgressCallback& progress, const BlockCallback& onBlock);
