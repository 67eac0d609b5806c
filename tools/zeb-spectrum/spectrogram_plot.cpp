/*
 * Folds a stream of blocks into a picture of bounded size and draws it with cairo. The constructor
 * fixes which bins each pixel row stands for, and addBlock stores one code per row. When a block
 * would fall beyond the store, mergeColumns halves the columns of all panels at once, so
 * blocksPerColumn_ holds for every panel. write changes none of this state: it spreads the columns
 * over the pixel width for the length now known, then adds axes, names and the colour bar.
 */
#include "spectrogram_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "colour_map.h"
#include "plot_axes.h"

namespace {
constexpr int kPageWidth = 1200;
// These margins leave a picture 1200 - 90 - 120 = 990 pixels wide. The right one holds the colour
// bar and its labels, the gap the name above a panel.
constexpr double kLeft = 90.0, kTop = 72.0, kRight = 120.0, kBottom = 64.0, kGap = 30.0;
// Columns kept: twice the pixels, so that a merge leaves at least one per
// pixel.
constexpr int kColumnsPerPixel = 2;

int panelHeight(int panels) { return panels == 1 ? 484 : panels == 2 ? 300 : 200; }
}  // namespace

SpectrogramPlot::SpectrogramPlot(int panels, int hop, int size, int firstBin, int lastBin)
    : panels_(panels), hop_(hop), size_(size), firstBin_(firstBin), lastBin_(lastBin) {
    width_ = static_cast<int>(kPageWidth - kLeft - kRight);
    height_ = panelHeight(panels);
    // Bin k covers frequencies k - 1/2 to k + 1/2 (in bins); each pixel row
    // shows the bins whose centres fall in it, or the nearest one.
    const int shown = lastBin_ - firstBin_ + 1;
    rowFirstBin_.resize(height_);
    rowLastBin_.resize(height_);
    for (int r = 0; r < height_; ++r) {
        // For 1025 bins on 484 rows, row 0 spans -0.5 to 1.62 and shows bins 0 and 1, and row 1
        // begins at bin 2. The upper end is excluded, so a centre on a border belongs to the upper
        // row alone.
        const double lo = firstBin_ - 0.5 + static_cast<double>(r) * shown / height_;
        const double hi = firstBin_ - 0.5 + static_cast<double>(r + 1) * shown / height_;
        int a = static_cast<int>(ceil(lo));
        int b = static_cast<int>(ceil(hi)) - 1;
        // With fewer bins than rows, a row may hold no centre. For 100 bins on 200 rows, row 2
        // spans 0.5 to 1.0 and gives a = 1, b = 0, so it takes the bin nearest its middle of 0.75,
        // which is bin 1.
        if (b < a) a = b = static_cast<int>(floor((lo + hi) / 2.0 + 0.5));
        rowFirstBin_[r] = std::clamp(a, firstBin_, lastBin_);
        rowLastBin_[r] = std::clamp(b, firstBin_, lastBin_);
    }
    // At 990 pixels this is 1980 columns, so a single panel of 484 rows takes 958320 bytes.
    const int64_t capacity = static_cast<int64_t>(width_) * kColumnsPerPixel;
    store_.assign(static_cast<size_t>(panels_),
                  std::vector<uint8_t>(static_cast<size_t>(capacity) * height_, 0));
}

// Works in place: column j is written from 2j and 2j + 1, so going upwards every source is read
// before it is overwritten. Of 5 columns the last is copied alone and 3 remain.
void SpectrogramPlot::mergeColumns() {
    for (auto& store : store_) {
        for (int j = 0; j < (columns_ + 1) / 2; ++j) {
            uint8_t* to = &store[static_cast<size_t>(j) * height_];
            const uint8_t* a = &store[static_cast<size_t>(2 * j) * height_];
            const uint8_t* b = a + height_;
            const bool pair = 2 * j + 1 < columns_;
            for (int r = 0; r < height_; ++r) to[r] = pair ? std::max(a[r], b[r]) : a[r];
        }
        // addBlock takes the maximum with what is stored, so codes left behind here would show
        // through in later blocks.
        std::fill(store.begin() + static_cast<std::ptrdiff_t>((columns_ + 1) / 2) * height_, store.end(), 0);
    }
    columns_ = (columns_ + 1) / 2;
    blocksPerColumn_ *= 2;
}

// rows must hold height_ codes and lie outside the store. At one block per column, block 1980 is
// the first past the capacity: the merge leaves two blocks per column and puts it in column 990.
// The other panels' rows for that block then find the new scale in force.
void SpectrogramPlot::addBlock(int64_t block, int panel, const uint8_t* rows) {
    const int64_t capacity = static_cast<int64_t>(width_) * kColumnsPerPixel;
    while (block / blocksPerColumn_ >= capacity) mergeColumns();
    const int column = static_cast<int>(block / blocksPerColumn_);
    columns_ = std::max(columns_, column + 1);
    blocks_ = std::max(blocks_, block + 1);
    uint8_t* __restrict to = &store_[panel][static_cast<size_t>(column) * height_];
    const uint8_t* __restrict from = rows;
    for (int r = 0; r < height_; ++r) to[r] = to[r] > from[r] ? to[r] : from[r];
}

bool SpectrogramPlot::write(FILE* file, const std::string& title, const std::string& subtitle,
                            const std::vector<std::string>& names, double fmin, double fmax, double bottom,
                            double top, int64_t frames, double rate) const {
    // At least one frame, so that an empty input does not divide by zero in pixel.
    const double framesShown = static_cast<double>(std::max<int64_t>(frames, 1));
    const int pageHeight = static_cast<int>(kTop + panels_ * height_ + (panels_ - 1) * kGap + kBottom);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, pageHeight);
    cairo_t* cr = cairo_create(surface);
    fillBackground(cr, kPageWidth, pageHeight);
    drawTitle(cr, kPageWidth, title, subtitle);

    // Each column stands for its blocks' hops around their centres; the
    // first and last columns also fill the edges.
    std::vector<int> from(static_cast<size_t>(columns_)), to(static_cast<size_t>(columns_));
    const auto pixel = [&](double sample) {
        return static_cast<int>(
            std::clamp(floor(sample / framesShown * width_), 0.0, static_cast<double>(width_ - 1)));
    };
    for (int j = 0; j < columns_; ++j) {
        const int64_t first = j * blocksPerColumn_;
        // The last column may be partly filled: 5 blocks at two per column end it at block 4, not
        // 5.
        const int64_t last = std::min(blocks_, (j + 1) * blocksPerColumn_) - 1;
        // With size 2048 and hop 512, block 1 has its centre at 1536 and covers 1280 to 1792. One
        // column's end is the next one's start, so no gap opens between them.
        const double start = static_cast<double>(first) * hop_ + (size_ - hop_) / 2.0;
        const double end = static_cast<double>(last) * hop_ + (size_ + hop_) / 2.0;
        from[j] = j == 0 ? 0 : pixel(start);
        // to is exclusive; at least one pixel is kept so that a very narrow column still shows.
        to[j] = j == columns_ - 1 ? width_ : std::max(from[j] + 1, pixel(end));
    }

    std::vector<uint8_t> image(static_cast<size_t>(width_) * height_);
    for (int p = 0; p < panels_; ++p) {
        const PlotArea area{kLeft, kTop + p * (height_ + kGap), static_cast<double>(width_),
                            static_cast<double>(height_)};
        std::fill(image.begin(), image.end(), 0);
        for (int j = 0; j < columns_; ++j) {
            const uint8_t* column = &store_[p][static_cast<size_t>(j) * height_];
            for (int x = from[j]; x < std::min(to[j], width_); ++x)
                for (int r = 0; r < height_; ++r) {
                    uint8_t& cell = image[static_cast<size_t>(r) * width_ + x];
                    // Several columns can fall on one pixel, and the maximum keeps a short loud
                    // sound visible.
                    cell = std::max(cell, column[r]);
                }
        }
        // The image, top row first as cairo wants it.
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
        // The pixels are written directly, so cairo is flushed before and told by
        // cairo_surface_mark_dirty after. Rows lie stride bytes apart, which may be more than the
        // pixels need.
        cairo_surface_flush(picture);
        unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < height_; ++y) {
            uint32_t* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            const uint8_t* source = &image[static_cast<size_t>(height_ - 1 - y) * width_];
            for (int x = 0; x < width_; ++x) line[x] = colourOf(source[x]);
        }
        cairo_surface_mark_dirty(picture);
        cairo_set_source_surface(cr, picture, area.left, area.top);
        cairo_paint(cr);
        // cr holds its own reference to the picture until its source is replaced.
        cairo_surface_destroy(picture);

        cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, area.left - 0.5, area.top - 0.5, area.width + 1.0, area.height + 1.0);
        cairo_stroke(cr);
        drawFrequencyAxis(cr, area, fmin, fmax, false, false);
        if (p == panels_ - 1) drawTimeAxis(cr, area, framesShown / rate);
        if (p < static_cast<int>(names.size()) && !names[p].empty() && panels_ > 1)
            drawText(cr, area.right(), area.top - 8.0, names[p], 12.0, Align::Right, true);
    }

    // The colour bar: one line per display code, labelled in dBFS.
    const double barHeight = std::min(484.0, panels_ * height_ + (panels_ - 1) * kGap);
    const PlotArea bar{kLeft + width_ + 24.0, kTop, 18.0, barHeight};
    for (int y = 0; y < static_cast<int>(bar.height); ++y) {
        const uint32_t rgb = colourOf(static_cast<uint8_t>(lround(255.0 * (bar.height - 1 - y) / (bar.height - 1))));
        cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
        cairo_rectangle(cr, bar.left, bar.top + y, bar.width, 1.0);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_rectangle(cr, bar.left - 0.5, bar.top - 0.5, bar.width + 1.0, bar.height + 1.0);
    cairo_stroke(cr);
    double step = 10.0;
    for (double level : niceTicks(bottom, top, 8, &step)) {
        const double y = round(bar.bottom() - (level - bottom) / (top - bottom) * bar.height) + 0.5;
        cairo_move_to(cr, bar.right(), y);
        cairo_line_to(cr, bar.right() + 5.0, y);
        cairo_stroke(cr);
        char text[32];
        snprintf(text, sizeof text, "%g", level);
        drawText(cr, bar.right() + 8.0, y + 4.0, text, 12.0, Align::Left);
    }
    drawText(cr, bar.left + bar.width / 2.0, bar.top - 10.0, "dBFS", 12.0, Align::Centre, true);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // cairo records a failure in the surface instead of returning it, so it is looked for once,
    // before writing. The surface is released on either outcome.
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && writePng(surface, file);
    cairo_surface_destroy(surface);
    return ok;
}
