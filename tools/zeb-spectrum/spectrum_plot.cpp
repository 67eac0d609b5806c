#include "spectrum_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "block_analyzer.h"
#include "plot_axes.h"

namespace {
constexpr int kWidth = 1200, kHeight = 620;
}

bool drawSpectrumPng(const SpectrumPlot& plot, FILE* file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    fillBackground(cr, kWidth, kHeight);
    const PlotArea area{90.0, 72.0, kWidth - 90.0 - 36.0, kHeight - 72.0 - 64.0};
    drawTitle(cr, kWidth, plot.title, plot.subtitle);
    drawLevelAxis(cr, area, plot.bottom, plot.top, true);
    drawFrequencyAxis(cr, area, plot.fmin, plot.fmax, true, true);

    // Levels to pixel rows through the library, then the curve.
    const int count = static_cast<int>(plot.levels.size());
    std::vector<float> scratch(static_cast<size_t>(count));
    std::vector<int16_t> rows(static_cast<size_t>(count));
    levelsToRows(plot.levels.data(), count, static_cast<float>(plot.top), static_cast<float>(plot.top - plot.bottom),
                 static_cast<float>(area.height), scratch.data(), rows.data());
    const auto xOf = [&](double hz) { return area.left + (hz - plot.fmin) / (plot.fmax - plot.fmin) * area.width; };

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

    // Peaks: a dot at the tone's level and a label with its frequency and
    // level, placed above the dot or, where that space is taken, further up
    // or below it.
    std::vector<std::pair<double, double>> placed;  // label centre x, baseline y
    constexpr double kLabelWidth = 150.0, kLabelHeight = 16.0;
    const auto fits = [&](double x, double y) {
        for (const auto& [px, py] : placed)
            if (fabs(px - x) < kLabelWidth + 4.0 && fabs(py - y) < kLabelHeight + 1.0) return false;
        return true;
    };
    for (const Peak& peak : plot.peaks) {
        const double x = xOf(peak.frequency);
        const double y = area.bottom() - (peak.level - plot.bottom) / (plot.top - plot.bottom) * area.height;
        cairo_set_source_rgb(cr, 0.85, 0.20, 0.15);
        cairo_arc(cr, x, y, 4.0, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
        char text[96];
        if (peak.frequency < 1000.0)
            snprintf(text, sizeof text, "%.1f Hz  %.1f dBFS", peak.frequency, peak.level);
        else
            snprintf(text, sizeof text, "%.2f kHz  %.1f dBFS", peak.frequency / 1000.0, peak.level);
        const double labelX = std::clamp(x, area.left + kLabelWidth / 2 + 2.0, area.right() - kLabelWidth / 2 - 2.0);
        std::vector<double> candidates;
        for (double c = y - 10.0; c >= area.top + 14.0; c -= kLabelHeight + 1.0) candidates.push_back(c);
        for (double c = y + 22.0; c <= area.bottom() - 4.0; c += kLabelHeight + 1.0) candidates.push_back(c);
        double labelY = std::max(area.top + 14.0, y - 10.0);
        for (double c : candidates)
            if (fits(labelX, c)) {
                labelY = c;
                break;
            }
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.85);
        cairo_rectangle(cr, labelX - kLabelWidth / 2, labelY - 12.0, kLabelWidth, kLabelHeight);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.60, 0.10, 0.08);
        drawText(cr, labelX, labelY, text, 12.0, Align::Centre, true);
        placed.emplace_back(labelX, labelY);
    }
    cairo_restore(cr);

    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, area.left + 0.5, area.top + 0.5, area.width - 1.0, area.height - 1.0);
    cairo_stroke(cr);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && writePng(surface, file);
    cairo_surface_destroy(surface);
    return ok;
}
