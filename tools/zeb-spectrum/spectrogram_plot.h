// The spectrogram as a plot: time across, frequency up (linear, log or mel),
// colour for level, with a colour bar. Blocks arrive one at a time and are
// folded into an image of the plot's own size, so memory does not grow with
// the file. Where several bins share a pixel row, or several blocks a
// column, the loudest shows (so a tone or a click stays visible however much
// is folded into a pixel); where a block spans several columns (a file of
// fewer blocks than columns) it fills them all.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "colour_map.h"
#include "frequency_scale.h"
#include "plot_canvas.h"

struct SpectrogramSetup {
    int64_t blocks = 1;
    int hop = 512, size = 1024;
    int64_t frames = 1;   // samples analysed
    double rate = 48000;  // Hz
    double start = 0.0;   // s: where the analysed samples begin in the file
    int firstBin = 0, lastBin = 512;
    double binHz = 46.875;
    FrequencyScaleKind frequencyScale = FrequencyScaleKind::Linear;
    double fmin = 0.0, fmax = 24000.0;
    int width = 1200, height = 620;  // the page
    ColourMap colourMap = ColourMap::Inferno;
};

class SpectrogramPlot {
public:
    explicit SpectrogramPlot(const SpectrogramSetup& setup);

    // The bins behind each pixel row, bottom row first.
    const std::vector<BinSpan>& rowBins() const { return rowBins_; }
    // A block's display codes (0..255 for the bottom..top of the scale), one
    // per bin of the block.
    void addBlock(int64_t block, const uint8_t* codes);

    // The display code of each pixel, bottom row first, row after row of the
    // plot area's width.
    const std::vector<uint8_t>& codes() const { return image_; }

    // The plot area's size and place on the page.
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    double areaLeft() const;
    double areaTop() const;

    bool write(ImageFormat format, FILE* file, const std::string& title, const std::string& subtitle, double bottom,
               double top, const std::string& unit) const;

private:
    SpectrogramSetup setup_;
    int columns_, rows_;
    std::vector<BinSpan> rowBins_;  // bottom row first
    std::vector<uint8_t> image_;    // columns_ x rows_, bottom row first
};
