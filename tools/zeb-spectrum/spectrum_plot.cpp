#include "spectrum_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "block_analyzer.h"
#include "label_layout.h"
#include "plot_axes.h"

namespace {

constexpr double kDotRadius = 4.0;
constexpr double kLabelHeight = 16.0, kLabelPadding = 4.0;

void drawPeaks(cairo_t* cr, const PlotArea& area, const std::vector<PlotPeak>& peaks,
               const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<LabelRequest> requests;
    for (size_t i = 0; i < peaks.size(); ++i)
        requests.push_back({xs[i], ys[i], textWidth(cr, peaks[i].label, 12.0, true) + 2 * kLabelPadding,
                            kLabelHeight});
    const Box frame{area.left + 2.0, area.top + 2.0, area.width - 4.0, area.height - 4.0};
    const std::vector<LabelPlace> places = placeLabels(requests, frame, kDotRadius + 1.0, 3.0);
    for (size_t i = 0; i < peaks.size(); ++i) {
        const LabelPlace& place = places[i];
        if (!place.placed) continue;
        if (place.leader) {
            cairo_set_source_rgba(cr, 0.60, 0.10, 0.08, 0.8);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, xs[i], ys[i]);
            cairo_line_to(cr, place.leaderX, place.leaderY);
            cairo_stroke(cr);
        }
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.88);
        cairo_rectangle(cr, place.box.left, place.box.top, place.box.width, place.box.height);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.60, 0.10, 0.08);
        drawText(cr, place.box.left + kLabelPadding, place.box.bottom() - 4.0, peaks[i].label, 12.0, Align::Left,
                 true);
    }
    // The dots last, so that no leader line crosses one.
    for (size_t i = 0; i < peaks.size(); ++i) {
        cairo_set_source_rgb(cr, 0.85, 0.20, 0.15);
        cairo_arc(cr, xs[i], ys[i], kDotRadius, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
    }
}

}  // namespace

bool drawSpectrum(const SpectrumPlot& plot, ImageFormat format, FILE* file) {
    PlotCanvas canvas(format, plot.width, plot.height, file);
    cairo_t* cr = canvas.cr();
    fillBackground(cr, plot.width, plot.height);
    const PlotArea area{90.0, 72.0, plot.width - 90.0 - 36.0, plot.height - 72.0 - 64.0};
    const FrequencyScale scale(plot.frequencyScale, plot.fmin, plot.fmax);
    drawTitle(cr, plot.width, plot.title, plot.subtitle);
    drawLevelAxis(cr, area, plot.bottom, plot.top, true, plot.levelName);
    drawFrequencyAxis(cr, area, scale, true, true);

    // Levels to pixel rows through the library, then the curve.
    const int count = static_cast<int>(plot.levels.size());
    std::vector<float> scratch(static_cast<size_t>(count));
    std::vector<int16_t> rows(static_cast<size_t>(count));
    levelsToRows(plot.levels.data(), count, static_cast<float>(plot.top), static_cast<float>(plot.top - plot.bottom),
                 static_cast<float>(area.height), scratch.data(), rows.data());
    const auto xOf = [&](double hz) { return area.left + scale.position(hz) * area.width; };

    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    cairo_move_to(cr, xOf(plot.firstBinHz), area.bottom());
    for (int k = 0; k < count; ++k) cairo_line_to(cr, xOf(plot.firstBinHz + k * plot.binHz), area.top + rows[k]);
    cairo_line_to(cr, xOf(plot.firstBinHz + (count - 1) * plot.binHz), area.bottom());
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.16, 0.42, 0.78, 0.22);
    cairo_fill_preserve(cr);
    cairo_new_path(cr);
    for (int k = 0; k < count; ++k) cairo_line_to(cr, xOf(plot.firstBinHz + k * plot.binHz), area.top + rows[k]);
    cairo_set_source_rgb(cr, 0.10, 0.30, 0.62);
    cairo_set_line_width(cr, 1.3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);

    std::vector<double> xs, ys;
    for (const PlotPeak& peak : plot.peaks) {
        xs.push_back(xOf(peak.frequency));
        ys.push_back(std::clamp(area.bottom() - (peak.level - plot.bottom) / (plot.top - plot.bottom) * area.height,
                                area.top + kDotRadius + 1.0, area.bottom() - kDotRadius - 1.0));
    }
    drawPeaks(cr, area, plot.peaks, xs, ys);
    cairo_restore(cr);

    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, area.left + 0.5, area.top + 0.5, area.width - 1.0, area.height - 1.0);
    cairo_stroke(cr);
    return canvas.finish();
}
