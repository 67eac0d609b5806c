// The spectrogram as a PNG: time across, frequency up, colour for level,
// one panel per stream, with a dBFS colour bar. Blocks arrive one at a time
// and are folded into at most a fixed number of columns, each pair merged
// when they run out, so memory does not grow with the file, whose length
// need not be known (nor its header believed) until its end.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

class SpectrogramPlot {
public:
    // Blocks of size samples start hop samples apart; bins firstBin..lastBin
    // are shown.
    SpectrogramPlot(int panels, int hop, int size, int firstBin, int lastBin);

    // The bins each pixel row shows (bottom row first): the loudest of them
    // colours it.
    const std::vector<int>& rowFirstBin() const { return rowFirstBin_; }
    const std::vector<int>& rowLastBin() const { return rowLastBin_; }

    // A block's row codes (bottom row first), in block order. Where several
    // blocks share a pixel, the loudest shows.
    void addBlock(int64_t block, int panel, const uint8_t* rows);

    // frames: the samples read at rate; names: one per panel (empty: none).
    bool write(FILE* file, const std::string& title, const std::string& subtitle,
               const std::vector<std::string>& names, double fmin, double fmax, double bottom, double top,
               int64_t frames, double rate) const;

private:
    void mergeColumns();

    int panels_;
    int hop_, size_;
    int firstBin_, lastBin_;
    int width_, height_;
    std::vector<int> rowFirstBin_, rowLastBin_;
    int64_t blocksPerColumn_ = 1;
    int64_t blocks_ = 0;
    int columns_ = 0;                       // in use
    std::vector<std::vector<uint8_t>> store_;  // per panel: columns of height_ codes
};
