#include "spectrogram_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "plot_axes.h"

namespace {
constexpr double kLeft = 90.0, kTop = 72.0, kRight = 120.0, kBottom = 64.0;
}  // namespace

SpectrogramPlot::SpectrogramPlot(const SpectrogramSetup& setup) : setup_(setup) {
    setup_.frames = std::max<int64_t>(setup_.frames, 1);
    columns_ = static_cast<int>(setup_.width - kLeft - kRight);
    rows_ = static_cast<int>(setup_.height - kTop - kBottom);
    const FrequencyScale scale(setup_.frequencyScale, setup_.fmin, setup_.fmax);
    rowBins_ = binsPerPixel(scale, rows_, setup_.binHz, setup_.firstBin, setup_.lastBin);
    image_.assign(static_cast<size_t>(columns_) * rows_, 0);
}

double SpectrogramPlot::areaLeft() const { return kLeft; }
double SpectrogramPlot::areaTop() const { return kTop; }

void SpectrogramPlot::addBlock(int64_t block, const uint8_t* codes) {
    // A block stands for the hop around its centre; the first and the last
    // also fill the edges.
    const double centre = static_cast<double>(block) * setup_.hop + setup_.size / 2.0;
    const auto column = [&](double sample) {
        return static_cast<int>(std::clamp(floor(sample / static_cast<double>(setup_.frames) * columns_), 0.0,
                                           static_cast<double>(columns_ - 1)));
    };
    const int from = block == 0 ? 0 : column(centre - setup_.hop / 2.0);
    const int to = block == setup_.blocks - 1 ? columns_ : std::max(from + 1, column(centre + setup_.hop / 2.0));
    for (int r = 0; r < rows_; ++r) {
        uint8_t loudest = 0;
        for (int k = rowBins_[r].first; k <= rowBins_[r].last; ++k) loudest = std::max(loudest, codes[k]);
        uint8_t* row = &image_[static_cast<size_t>(r) * columns_];
        for (int c = from; c < std::min(to, columns_); ++c) row[c] = std::max(row[c], loudest);
    }
}

bool SpectrogramPlot::write(ImageFormat format, FILE* file, const std::string& title, const std::string& subtitle,
                            double bottom, double top, const std::string& unit) const {
    PlotCanvas canvas(format, setup_.width, setup_.height, file);
    cairo_t* cr = canvas.cr();
    fillBackground(cr, setup_.width, setup_.height);
    const PlotArea area{kLeft, kTop, static_cast<double>(columns_), static_cast<double>(rows_)};
    drawTitle(cr, setup_.width, title, subtitle);

    // The image, top row first as cairo wants it.
    const std::vector<uint8_t>& image = image_;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns_, rows_);
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < rows_; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        const uint8_t* source = &image[static_cast<size_t>(rows_ - 1 - y) * columns_];
        for (int x = 0; x < columns_; ++x) line[x] = colourOf(setup_.colourMap, source[x]);
    }
    cairo_surface_mark_dirty(picture);
    cairo_set_source_surface(cr, picture, area.left, area.top);
    // Pixels stay pixels in the vector formats too.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_surface_destroy(picture);

    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, area.left - 0.5, area.top - 0.5, area.width + 1.0, area.height + 1.0);
    cairo_stroke(cr);
    const FrequencyScale scale(setup_.frequencyScale, setup_.fmin, setup_.fmax);
    drawFrequencyAxis(cr, area, scale, false, false);
    drawTimeAxis(cr, area, setup_.start, static_cast<double>(setup_.frames) / setup_.rate);

    // The colour bar: one line per display code, labelled in the plot's unit.
    const PlotArea bar{area.right() + 24.0, area.top, 18.0, area.height};
    for (int y = 0; y < static_cast<int>(bar.height); ++y) {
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
    for (double level : niceTicks(bottom, top, std::max(2, std::min(8, static_cast<int>(bar.height / 40))), &step)) {
        const double y = round(bar.bottom() - (level - bottom) / (top - bottom) * bar.height) + 0.5;
        cairo_move_to(cr, bar.right(), y);
        cairo_line_to(cr, bar.right() + 5.0, y);
        cairo_stroke(cr);
        drawText(cr, bar.right() + 8.0, y + 4.0, formatNumber(level, step), 12.0, Align::Left);
    }
    drawText(cr, bar.left + bar.width / 2.0, bar.top - 10.0, unit, 12.0, Align::Centre, true);
    return canvas.finish();
}
