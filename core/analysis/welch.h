// The Welch average fed block by block, for a caller that has the frames
// (the archive job, a test): frames go in as they come, in any amounts, and
// the mean power and density come out. It sums in the groups that
// averageSpectrum sums in, so the same frames give the same bits. Unlike
// averageSpectrum it takes the frames as they are: samples that are not
// finite are the caller's to screen.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/block_analyzer.h"
#include "windows/window.h"

class WelchAccumulator {
public:
    // streams: the channels fed; rate: their sample rate (for the density).
    WelchAccumulator(const BlockLayout& layout, int streams, double rate);
    ~WelchAccumulator();
    WelchAccumulator(const WelchAccumulator&) = delete;
    WelchAccumulator& operator=(const WelchAccumulator&) = delete;

    bool ok() const { return analyzer_ != nullptr && analyzer_->ok(); }
    // count frames of each stream, frames[s][0..count). The blocks they
    // complete are analysed at once; the rest waits for the next frames.
    void add(const float* const* frames, int64_t count);
    // Blocks averaged so far (frames short of one block give none).
    int64_t blocks() const { return blocks_; }
    const Window& window() const { return *window_; }
    // Power per bin, 0 to the Nyquist frequency, relative to a full-scale
    // sine (a sine of amplitude A centred on a bin reads A^2); empty before
    // the first block.
    std::vector<double> meanPower(int stream) const;
    // One-sided power spectral density in FS^2/Hz, as scipy.signal.welch
    // with scaling='density'.
    std::vector<double> density(int stream) const;

private:
    void foldGroup();
    BlockLayout layout_;
    int streams_;
    double rate_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<BlockAnalyzer> analyzer_;
    std::vector<std::vector<float>> pending_;  // frames not yet in a block
    std::vector<std::vector<double>> total_, group_;
    int inGroup_ = 0;
    int64_t blocks_ = 0;
};
