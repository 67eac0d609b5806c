// The spectrogram as a PNG: time across, frequency up, colour for level,
// with a dBFS colour bar. Blocks arrive one at a time and are folded into
// an image of fixed size, so memory does not grow with the file.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

class SpectrogramPlot {
public:
    // Blocks of size samples start hop samples apart in frames samples at
    // rate; bins firstBin..lastBin are shown.
    // The first and last of blocks also fill the edges.
    SpectrogramPlot(int64_t blocks, int hop, int size, int64_t frames, double rate, int firstBin, int lastBin);

    // A block's display codes (all bins of the block). Where several blocks
    // or bins share a pixel, the loudest shows.
    void addBlock(int64_t block, const uint8_t* codes);

    bool write(FILE* file, const std::string& title, const std::string& subtitle, double fmin, double fmax,
               double bottom, double top) const;

private:
    int64_t blocks_;
    int hop_, size_;
    int64_t frames_;
    int firstBin_, lastBin_;
    double duration_;
    int width_, height_;
    std::vector<int> rowFirstBin_, rowLastBin_;  // per pixel row, bottom row first
    std::vector<uint8_t> image_;                 // width_ x height_, bottom row first
};
