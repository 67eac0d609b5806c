// Runs the blocks of a sample source through worker threads. Blocks go out
// in fixed groups and come back in order, so every result (sums included)
// is the same for any number of threads. The source is read to its end,
// whatever its header said; the blocks are the ones its samples fill.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sample_source.h"
#include "windows/window.h"
#include "windows/window_table.h"

struct BlockLayout {
    int order = 10;
    int size = 1024;
    int hop = 512;
    int bins = 513;
    WindowChoice window;  // made once the window's length is known
};

BlockLayout blockLayout(int order, int hop, const WindowChoice& window = WindowChoice{});
// Blocks per group: enough to keep the queue's locking rare, few enough
// that the groups in flight cost little memory at large FFT sizes. It
// depends on the FFT size alone, so sums run in the same order whatever
// the thread count.
int groupBlocks(const BlockLayout& layout);
// Groups of blocks handed to the workers, for a source of frames frames.
int64_t groupCount(const BlockLayout& layout, int64_t frames);

// Samples that were not finite numbers, per stream. They are read as 0, so
// only the blocks that hold them change. And finite samples beyond full
// scale (|x| > 1: a float file too loud, or with damaged exponents), which
// are analysed as they are.
struct Damage {
    int64_t count = 0;
    int64_t firstFrame = -1;
    int64_t overCount = 0;
    int64_t overFirstFrame = -1;
    float loudest = 0.0f;  // the largest |x| of those
    // Samples at full scale (from the largest the format holds up to 1) in
    // runs of kClippedRun or more, as clipping leaves them.
    int64_t clippedCount = 0;
    int64_t clippedFirstFrame = -1;
    int64_t run = 0;  // the run of full-scale samples the stream ends in so far
};

constexpr int kClippedRun = 3;

// What a run read and how it windowed it.
struct RunResult {
    bool ok = true;
    std::string error;
    int64_t frames = 0;  // read from the source
    int64_t blocks = 0;
    // The window's length: the FFT size, or the frames of a source shorter
    // than one block (its one block covers those, zero-padded).
    int windowLength = 0;
    std::shared_ptr<const Window> window;
    std::vector<Damage> damage;
    // A read error that ended the data early (the frames before it were
    // analysed); empty if none.
    std::string readError;
};

// The averaged spectrum of each stream: power per bin relative to a
// full-scale sine.
struct AveragedSpectrum {
    std::vector<std::vector<double>> power;
};

// How the blocks' periodograms become one spectrum: their mean (Welch), each
// bin's median divided by the median's bias for that many blocks (as
// scipy.signal.welch with average='median'), or each bin's largest (peak
// hold).
enum class SpectrumAverage { Mean, Median, Max };

// The bias of the median of n periodogram values of noise against their
// mean, 1 - 1/2 + 1/3 - ... over n terms (scipy.signal's _median_bias).
double medianBias(int64_t n);

// Called after each group with the blocks and frames done so far.
using ProgressCallback = std::function<void(int64_t blocksDone, int64_t framesRead)>;

// The median keeps every block's powers in single precision until the end:
// 4 bytes per bin, block and stream.
RunResult averageSpectrum(SampleSource& source, const BlockLayout& layout, int threads,
                          const ProgressCallback& progress, AveragedSpectrum& out,
                          SpectrumAverage average = SpectrumAverage::Mean);

// The spectrogram's display: levels to codes 0..255 (bottom..bottom+range),
// and the codes of the bins rowFirstBin[r]..rowLastBin[r] reduced to their
// loudest for pixel row r.
struct LevelDisplay {
    float bottom = -120.0f, range = 120.0f;
    std::vector<int> rowFirstBin, rowLastBin;
    bool keepLevels = false;  // hand the levels (dBFS per bin) on as well
};

// Called in block order for each stream, with the block's levels (null
// unless kept) and its rows' codes.
using BlockCallback = std::function<void(int64_t block, int output, const float* levels, const uint8_t* rows)>;

RunResult spectrogram(SampleSource& source, const BlockLayout& layout, int threads, const LevelDisplay& display,
                      const ProgressCallback& progress, const BlockCallback& onBlock);
