/*
 * Folds blocks of row codes into a store of fixed size, then paints that store as panels with axes
 * and a colour bar. The constructor settles the panel size and which bins each row shows, so the
 * caller can reduce a block to height_ codes before addBlock(). When a block falls beyond the last
 * column, mergeColumns() halves the time resolution of all panels together, since they share
 * columns_ and blocksPerColumn_. write() only reads the store, spreads its columns over the pixels
 * by sample position and finishes a canvas of its own.
 */
#include "spectrogram_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "plot_axes.h"

namespace {
constexpr double kLeft = 90.0, kTop = 72.0, kRight = 120.0, kBottom = 64.0, kGap = 30.0;
// Columns kept: twice the pixels, so that a merge leaves at least one per
// pixel.
constexpr int kColumnsPerPixel = 2;
constexpr int kPageHeight = 620;

// Panels of a page `page` high, or of the default page when 0.
int panelHeight(int panels, int page) {
    // A page of 900 with 3 panels leaves 900 - 72 - 64 - 60 = 704, so 234 each. The floor of 20
    // keeps panels drawable on a small page, which then grows beyond the height asked for.
    if (page > 0) return std::max(20, static_cast<int>((page - kTop - kBottom - (panels - 1) * kGap) / panels));
    return panels == 1 ? static_cast<int>(kPageHeight - kTop - kBottom) : panels == 2 ? 300 : 200;
}
}  // namespace

SpectrogramPlot::SpectrogramPlot(const SpectrogramSetup& setup) : setup_(setup) {
    width_ = static_cast<int>(setup_.width - kLeft - kRight);
    height_ = panelHeight(setup_.panels, setup_.height);
    const FrequencyScale scale(setup_.frequencyScale, setup_.fmin, setup_.fmax);
    // Uses the same scale settings as the axis in write(); if the two differed, the tick labels
    // would no longer match the rows.
    const std::vector<BinSpan> spans = binsPerPixel(scale, height_, setup_.binHz, setup_.firstBin, setup_.lastBin);
    for (const BinSpan& span : spans) {
        rowFirstBin_.push_back(span.first);
        rowLastBin_.push_back(span.last);
    }
    const int64_t capacity = static_cast<int64_t>(width_) * kColumnsPerPixel;
    // All memory for codes is taken here, one byte each. The default setup has 990 x 2 = 1980
    // columns of 484 rows, under 1 MB a panel.
    store_.assign(static_cast<size_t>(setup_.panels),
                  std::vector<uint8_t>(static_cast<size_t>(capacity) * height_, 0));
}

int SpectrogramPlot::pageHeight() const {
    // Built up from the panel height, not setup_.height, so rounding shows: three panels of 234
    // give 72 + 702 + 60 + 64 = 898 for a page of 900.
    return static_cast<int>(kTop + setup_.panels * height_ + (setup_.panels - 1) * kGap + kBottom);
}

// Halves the columns in place by taking the louder of each pair. Going upwards is what makes this
// work: column j is written from 2j and 2j + 1, which no earlier step has overwritten.
void SpectrogramPlot::mergeColumns() {
    for (auto& store : store_) {
        for (int j = 0; j < (columns_ + 1) / 2; ++j) {
            uint8_t* to = &store[static_cast<size_t>(j) * height_];
            const uint8_t* a = &store[static_cast<size_t>(2 * j) * height_];
            const uint8_t* b = a + height_;
            // With an odd count the last column has no partner and is copied alone: 5 columns
            // become 3.
            const bool pair = 2 * j + 1 < columns_;
            for (int r = 0; r < height_; ++r) to[r] = pair ? std::max(a[r], b[r]) : a[r];
        }
        // The freed columns must be zeroed, because addBlock() takes the maximum with what is
        // already there and old codes would show through.
        std::fill(store.begin() + static_cast<std::ptrdiff_t>((columns_ + 1) / 2) * height_, store.end(), 0);
    }
    // Changed only after the loop, as every panel's store is merged with the same old count.
    columns_ = (columns_ + 1) / 2;
    blocksPerColumn_ *= 2;
}

void SpectrogramPlot::addBlock(int64_t block, int panel, const uint8_t* rows) {
    // With 1980 columns, block 1980 is the first that does not fit: one merge makes it two blocks
    // per column, and the block lands in column 990. A block far ahead may need several merges.
    const int64_t capacity = static_cast<int64_t>(width_) * kColumnsPerPixel;
    while (block / blocksPerColumn_ >= capacity) mergeColumns();
    const int column = static_cast<int>(block / blocksPerColumn_);
    columns_ = std::max(columns_, column + 1);
    blocks_ = std::max(blocks_, block + 1);
    uint8_t* __restrict to = &store_[panel][static_cast<size_t>(column) * height_];
    const uint8_t* __restrict from = rows;
    // Keeps the loudest code per row, so blocks that share a column may come in any order. rows
    // must hold height_ codes and not overlap the store.
    for (int r = 0; r < height_; ++r) to[r] = to[r] > from[r] ? to[r] : from[r];
}

bool SpectrogramPlot::write(ImageFormat format, FILE* file, const std::string& title, const std::string& subtitle,
                            const std::vector<std::string>& names, double bottom, double top,
                            const std::string& unit, int64_t frames, double rate, double start) const {
    // At least one frame, so that pixel() does not divide by zero for an empty input.
    const double framesShown = static_cast<double>(std::max<int64_t>(frames, 1));
    const int panels = setup_.panels;
    PlotCanvas canvas(format, setup_.width, pageHeight(), file);
    cairo_t* cr = canvas.cr();
    fillBackground(cr, setup_.width, pageHeight());
    drawTitle(cr, setup_.width, title, subtitle);
    const FrequencyScale scale(setup_.frequencyScale, setup_.fmin, setup_.fmax);

    // Each column stands for its blocks' hops around their centres; the
    // first and last columns also fill the edges.
    std::vector<int> from(static_cast<size_t>(columns_)), to(static_cast<size_t>(columns_));
    const auto pixel = [&](double sample) {
        return static_cast<int>(
            std::clamp(floor(sample / framesShown * width_), 0.0, static_cast<double>(width_ - 1)));
    };
    const int hop = setup_.hop, size = setup_.size;
    for (int j = 0; j < columns_; ++j) {
        const int64_t first = j * blocksPerColumn_;
        // The last column may be only partly filled, so its end comes from the blocks seen, not
        // from its capacity.
        const int64_t last = std::min(blocks_, (j + 1) * blocksPerColumn_) - 1;
        // With hop 512 and size 1024, block 3 starts at sample 1536 and has its centre at 2048; it
        // stands for samples 1792 to 2304, one hop around that centre.
        const double begin = static_cast<double>(first) * hop + (size - hop) / 2.0;
        const double end = static_cast<double>(last) * hop + (size + hop) / 2.0;
        from[j] = j == 0 ? 0 : pixel(begin);
        // At least one pixel wide, since with more columns than pixels both ends often fall on the
        // same pixel and the column would vanish.
        to[j] = j == columns_ - 1 ? width_ : std::max(from[j] + 1, pixel(end));
    }

    std::vector<uint8_t> image(static_cast<size_t>(width_) * height_);
    for (int p = 0; p < panels; ++p) {
        const PlotArea area{kLeft, kTop + p * (height_ + kGap), static_cast<double>(width_),
                            static_cast<double>(height_)};
        std::fill(image.begin(), image.end(), 0);
        for (int j = 0; j < columns_; ++j) {
            const uint8_t* column = &store_[p][static_cast<size_t>(j) * height_];
            for (int x = from[j]; x < std::min(to[j], width_); ++x)
                for (int r = 0; r < height_; ++r) {
                    uint8_t& cell = image[static_cast<size_t>(r) * width_ + x];
                    // Columns can overlap on a pixel, so the loudest wins here too, whatever their
                    // order.
                    cell = std::max(cell, column[r]);
                }
        }
        // The image, top row first as cairo wants it.
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
        cairo_surface_flush(picture);
        unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < height_; ++y) {
            uint32_t* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            // Codes run from the bottom row up and the picture from the top down, hence the
            // flipped row.
            const uint8_t* source = &image[static_cast<size_t>(height_ - 1 - y) * width_];
            for (int x = 0; x < width_; ++x) line[x] = colourOf(setup_.colourMap, source[x]);
        }
        // Cairo must be told that the pixels were written directly, or it may paint from a stale
        // copy.
        cairo_surface_mark_dirty(picture);
        cairo_set_source_surface(cr, picture, area.left, area.top);
        // Pixels stay pixels in the vector formats too.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        // Only this reference is dropped; the source pattern set on cr holds its own for as long
        // as it needs the picture.
        cairo_surface_destroy(picture);

        cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, area.left - 0.5, area.top - 0.5, area.width + 1.0, area.height + 1.0);
        cairo_stroke(cr);
        // One name for all panels when it is longer than a panel is high,
        // centred on them, so that the names of neighbours never overlap.
        const bool shared = panels > 1 && textWidth(cr, frequencyAxisName(scale), 13.0) > area.height - 4.0;
        drawFrequencyAxis(cr, area, scale, false, false, !shared);
        if (shared && p == 0)
            drawRotatedText(cr, area.left - 52, kTop + (panels * height_ + (panels - 1) * kGap) / 2.0,
                            frequencyAxisName(scale), 13.0);
        if (p == panels - 1) drawTimeAxis(cr, area, start, framesShown / rate);
        if (p < static_cast<int>(names.size()) && !names[p].empty() && panels > 1)
            drawText(cr, area.right(), area.top - 8.0, names[p], 12.0, Align::Right, true);
    }

    // The colour bar: one line per display code, labelled in the plot's unit.
    const double barHeight = std::min(static_cast<double>(kPageHeight - kTop - kBottom),
                                      static_cast<double>(panels * height_ + (panels - 1) * kGap));
    const PlotArea bar{kLeft + width_ + 24.0, kTop, 18.0, panels == 1 ? static_cast<double>(height_) : barHeight};
    for (int y = 0; y < static_cast<int>(bar.height); ++y) {
        // The top line shows code 255 and the bottom one code 0, the reverse of y.
        const uint32_t rgb = colourOf(setup_.colourMap,
                                      static_cast<uint8_t>(lround(255.0 * (bar.height - 1 - y) / (bar.height - 1))));
        cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
        cairo_rectangle(cr, bar.left, bar.top + y, bar.width, 1.0);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_rectangle(cr, bar.left - 0.5, bar.top - 0.5, bar.width + 1.0, bar.height + 1.0);
    cairo_stroke(cr);
    double step = 10.0;
    // About one tick per 40 pixels, from 2 to 8. niceTicks also sets step, which formatNumber
    // needs for the labels.
    for (double level : niceTicks(bottom, top, std::max(2, std::min(8, static_cast<int>(bar.height / 40))), &step)) {
        // The half pixel centres a one-pixel line on a pixel row, which keeps it sharp.
        const double y = round(bar.bottom() - (level - bottom) / (top - bottom) * bar.height) + 0.5;
        cairo_move_to(cr, bar.right(), y);
        cairo_line_to(cr, bar.right() + 5.0, y);
        cairo_stroke(cr);
        drawText(cr, bar.right() + 8.0, y + 4.0, formatNumber(level, step), 12.0, Align::Left);
    }
    drawText(cr, bar.left + bar.width / 2.0, bar.top - 10.0, unit, 12.0, Align::Centre, true);
    return canvas.finish();
}
