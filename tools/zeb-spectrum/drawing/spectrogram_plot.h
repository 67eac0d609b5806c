// The spectrogram as a plot: time across, frequency up (linear, log or mel),
// colour for level, one panel per stream, with a colour bar. Blocks arrive
// one at a time and are folded into at most a fixed number of columns
// (twice the plot's width in pixels), each pair merged when they run out,
// so memory does not grow with the file, whose length need not be known
// (nor its header believed) until its end. Where several bins share a pixel
// row, or several blocks a pixel column, the loudest shows (so a tone or a
// click stays visible however much is folded into a pixel); where a block
// spans several columns (a file of fewer blocks than columns) it fills them.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "colour_map.h"
#include "frequency_scale.h"
#include "plot_canvas.h"

struct SpectrogramSetup {
    int panels = 1;
    int hop = 512, size = 1024;
    int firstBin = 0, lastBin = 512;
    double binHz = 46.875;
    FrequencyScaleKind frequencyScale = FrequencyScaleKind::Linear;
    double fmin = 0.0, fmax = 24000.0;
    int width = 1200;
    int height = 0;  // the page; 0: 620 for one panel, taller for several
    ColourMap colourMap = ColourMap::Inferno;
};

class SpectrogramPlot {
public:
    explicit SpectrogramPlot(const SpectrogramSetup& setup);

    // The bins each pixel row shows (bottom row first): the loudest of them
    // colours it.
    const std::vector<int>& rowFirstBin() const { return rowFirstBin_; }
    const std::vector<int>& rowLastBin() const { return rowLastBin_; }

    // A block's row codes (bottom row first), in block order.
    void addBlock(int64_t block, int panel, const uint8_t* rows);

    // frames: the samples read at rate, from start seconds into the file;
    // names: one per panel (empty: none); unit: the colour bar's.
    bool write(ImageFormat format, FILE* file, const std::string& title, const std::string& subtitle,
               const std::vector<std::string>& names, double bottom, double top, const std::string& unit,
               int64_t frames, double rate, double start) const;

    // The size of a panel's plot area, and the page's.
    int columns() const { return width_; }
    int rows() const { return height_; }
    int pageHeight() const;

private:
    void mergeColumns();

    SpectrogramSetup setup_;
    int width_, height_;
    std::vector<int> rowFirstBin_, rowLastBin_;
    int64_t blocksPerColumn_ = 1;
    int64_t blocks_ = 0;
    int columns_ = 0;                          // in use
    std::vector<std::vector<uint8_t>> store_;  // per panel: columns of height_ codes
};
