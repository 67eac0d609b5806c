#include "spectrogram_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "colour_map.h"
#include "plot_axes.h"

namespace {
constexpr int kPageWidth = 1200, kPageHeight = 620;
constexpr double kLeft = 90.0, kTop = 72.0, kRight = 120.0, kBottom = 64.0;
}  // namespace

SpectrogramPlot::SpectrogramPlot(int64_t blocks, int hop, int size, int64_t frames, double rate, int firstBin,
                                 int lastBin)
    : blocks_(blocks), hop_(hop), size_(size), frames_(std::max<int64_t>(frames, 1)), firstBin_(firstBin), lastBin_(lastBin),
      duration_(static_cast<double>(frames_) / rate) {
    width_ = static_cast<int>(kPageWidth - kLeft - kRight);
    height_ = static_cast<int>(kPageHeight - kTop - kBottom);
    // Bin k covers frequencies k - 1/2 to k + 1/2 (in bins); each pixel row
    // shows the bins whose centres fall in it, or the nearest one.
    const int shown = lastBin_ - firstBin_ + 1;
    rowFirstBin_.resize(height_);
    rowLastBin_.resize(height_);
    for (int r = 0; r < height_; ++r) {
        const double lo = firstBin_ - 0.5 + static_cast<double>(r) * shown / height_;
        const double hi = firstBin_ - 0.5 + static_cast<double>(r + 1) * shown / height_;
        int a = static_cast<int>(ceil(lo));
        int b = static_cast<int>(ceil(hi)) - 1;
        if (b < a) a = b = static_cast<int>(floor((lo + hi) / 2.0 + 0.5));
        rowFirstBin_[r] = std::clamp(a, firstBin_, lastBin_);
        rowLastBin_[r] = std::clamp(b, firstBin_, lastBin_);
    }
    image_.assign(static_cast<size_t>(width_) * height_, 0);
}

void SpectrogramPlot::addBlock(int64_t block, const uint8_t* codes) {
    // A block stands for the hop around its centre.
    const double centre = static_cast<double>(block) * hop_ + size_ / 2.0;
    const auto column = [&](double sample) {
        return static_cast<int>(std::clamp(floor(sample / static_cast<double>(frames_) * width_), 0.0,
                                           static_cast<double>(width_ - 1)));
    };
    const int from = block == 0 ? 0 : column(centre - hop_ / 2.0);
    const int to = block == blocks_ - 1 ? width_ : std::max(from + 1, column(centre + hop_ / 2.0));
    for (int r = 0; r < height_; ++r) {
        uint8_t loudest = 0;
        for (int k = rowFirstBin_[r]; k <= rowLastBin_[r]; ++k) loudest = std::max(loudest, codes[k]);
        uint8_t* row = &image_[static_cast<size_t>(r) * width_];
        for (int c = from; c < std::min(to, width_); ++c) row[c] = std::max(row[c], loudest);
    }
}

bool SpectrogramPlot::write(FILE* file, const std::string& title, const std::string& subtitle, double fmin,
                            double fmax, double bottom, double top) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    fillBackground(cr, kPageWidth, kPageHeight);
    const PlotArea area{kLeft, kTop, static_cast<double>(width_), static_cast<double>(height_)};
    drawTitle(cr, kPageWidth, title, subtitle);

    // The image, top row first as cairo wants it.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height_; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* source = &image_[static_cast<size_t>(height_ - 1 - y) * width_];
        for (int x = 0; x < width_; ++x) line[x] = colourOf(source[x]);
    }
    cairo_surface_mark_dirty(picture);
    cairo_set_source_surface(cr, picture, area.left, area.top);
    cairo_paint(cr);
    cairo_surface_destroy(picture);

    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, area.left - 0.5, area.top - 0.5, area.width + 1.0, area.height + 1.0);
    cairo_stroke(cr);
    drawFrequencyAxis(cr, area, fmin, fmax, false, false);
    drawTimeAxis(cr, area, duration_);

    // The colour bar: one line per display code, labelled in dBFS.
    const PlotArea bar{area.right() + 24.0, area.top, 18.0, area.height};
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
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && writePng(surface, file);
    cairo_surface_destroy(surface);
    return ok;
}
