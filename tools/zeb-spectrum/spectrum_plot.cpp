/*
 * Draws one page in layers, each over the last: background and axes, curves, peak dots with
 * labels, legend and frame. Curves and peaks are clipped to the plot area, and the clip is lifted
 * before the legend. Frequencies reach x through xOf, while levels reach y by two routes,
 * levelsToRows for the curves and a direct formula for the peaks, which must agree on bottom and
 * top. A single curve gets a fill and red dots; with several, colour ties each curve to its dots,
 * labels and legend entry.
 */
#include "spectrum_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "block_analyzer.h"
#include "plot_axes.h"

namespace {
constexpr int kWidth = 1200, kHeight = 620;
constexpr double kPeakDot[3] = {0.85, 0.20, 0.15};
// One colour per stream: the first as a single curve has always had, the
// others far from it and from each other.
constexpr double kCurveColours[][3] = {{0.10, 0.30, 0.62}, {0.84, 0.37, 0.00}, {0.00, 0.55, 0.35},
                                       {0.60, 0.20, 0.60}, {0.55, 0.45, 0.05}, {0.80, 0.10, 0.30},
                                       {0.20, 0.60, 0.80}, {0.35, 0.35, 0.35}};
// Colours repeat after eight, so a ninth curve looks like the first.
const double* curveColour(size_t c) { return kCurveColours[c % (sizeof kCurveColours / sizeof kCurveColours[0])]; }
}

bool drawSpectrumPng(const SpectrumPlot& plot, FILE* file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    fillBackground(cr, kWidth, kHeight);
    // This leaves an area of 1074 by 484 pixels, from x = 90 to 1164 and y = 72 to 556.
    const PlotArea area{90.0, 72.0, kWidth - 90.0 - 36.0, kHeight - 72.0 - 64.0};
    drawTitle(cr, kWidth, plot.title, plot.subtitle);
    drawLevelAxis(cr, area, plot.bottom, plot.top, true);
    drawFrequencyAxis(cr, area, plot.fmin, plot.fmax, true, true);

    // Needs fmax to differ from fmin. For 0 to 24000 Hz, 12000 Hz falls at 90 + 537 = 627.
    const auto xOf = [&](double hz) { return area.left + (hz - plot.fmin) / (plot.fmax - plot.fmin) * area.width; };
    const bool several = plot.curves.size() > 1;

    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    for (size_t c = 0; c < plot.curves.size(); ++c) {
        const SpectrumCurve& curve = plot.curves[c];
        const double* colour = curveColour(c);
        // Levels to pixel rows through the library, then the curve.
        const int count = static_cast<int>(curve.levels.size());
        std::vector<float> scratch(static_cast<size_t>(count));
        std::vector<int16_t> rows(static_cast<size_t>(count));
        levelsToRows(curve.levels.data(), count, static_cast<float>(plot.top),
                     static_cast<float>(plot.top - plot.bottom), static_cast<float>(area.height), scratch.data(),
                     rows.data());
        // The fill needs a closed outline: up from the baseline at the first bin, along the curve
        // and back down at the last. Only a single curve gets it, as translucent fills of several
        // would blend into each other.
        if (!several) {
            cairo_move_to(cr, xOf(plot.firstBinHz), area.bottom());
            for (int k = 0; k < count; ++k)
                cairo_line_to(cr, xOf(plot.firstBinHz + k * plot.binHz), area.top + rows[k]);
            cairo_line_to(cr, xOf(plot.firstBinHz + (count - 1) * plot.binHz), area.bottom());
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.16, 0.42, 0.78, 0.22);
            cairo_fill(cr);
        }
        // On an empty path the first cairo_line_to acts as a move, so the curve needs no special
        // first point.
        cairo_new_path(cr);
        for (int k = 0; k < count; ++k) cairo_line_to(cr, xOf(plot.firstBinHz + k * plot.binHz), area.top + rows[k]);
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 1.3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

    // Peaks: a dot at the tone's level and a label with its frequency and
    // level, placed above the dot or, where that space is taken, further up
    // or below it.
    std::vector<std::pair<double, double>> placed;  // label centre x, baseline y
    constexpr double kLabelHeight = 16.0;
    // An assumed width, not a measured one; with several curves the label also carries the
    // stream's name.
    const double labelWidth = several ? 215.0 : 150.0;
    // All boxes have one size, so comparing centres and baselines is enough. The height limit of
    // 17 is also the step between candidates, which lets labels stack closely.
    const auto fits = [&](double x, double y) {
        for (const auto& [px, py] : placed)
            if (fabs(px - x) < labelWidth + 4.0 && fabs(py - y) < kLabelHeight + 1.0) return false;
        return true;
    };
    for (size_t c = 0; c < plot.curves.size(); ++c) {
        const SpectrumCurve& curve = plot.curves[c];
        const double* colour = curveColour(c);
        for (const Peak& peak : curve.peaks) {
            const double x = xOf(peak.frequency);
            const double y = area.bottom() - (peak.level - plot.bottom) / (plot.top - plot.bottom) * area.height;
            if (several)
                cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
            else
                cairo_set_source_rgb(cr, kPeakDot[0], kPeakDot[1], kPeakDot[2]);
            cairo_arc(cr, x, y, 4.0, 0.0, 2.0 * M_PI);
            cairo_fill(cr);
            char text[128];
            const std::string prefix = several ? curve.name + ": " : "";
            // 440 Hz prints as 440.0 Hz and 1500 Hz as 1.50 kHz. snprintf cuts the text if a long
            // name would overrun the buffer.
            if (peak.frequency < 1000.0)
                snprintf(text, sizeof text, "%s%.1f Hz  %.1f dBFS", prefix.c_str(), peak.frequency, peak.level);
            else
                snprintf(text, sizeof text, "%s%.2f kHz  %.1f dBFS", prefix.c_str(), peak.frequency / 1000.0,
                         peak.level);
            // Keeps the box 2 pixels inside the plot: a label 150 wide is centred between 167 and
            // 1087 even when its dot is at the edge.
            const double labelX =
                std::clamp(x, area.left + labelWidth / 2 + 2.0, area.right() - labelWidth / 2 - 2.0);
            std::vector<double> candidates;
            // Places above the dot come first, nearest first, then those below. A baseline 10
            // above puts the box's lower edge 6 above the dot's centre, and one 22 below puts its
            // upper edge 10 below, both clear of the dot's radius of 4.
            for (double y2 = y - 10.0; y2 >= area.top + 14.0; y2 -= kLabelHeight + 1.0) candidates.push_back(y2);
            for (double y2 = y + 22.0; y2 <= area.bottom() - 4.0; y2 += kLabelHeight + 1.0) candidates.push_back(y2);
            // Used when every candidate is taken: the label goes just above its dot, over whatever
            // is there, so that no peak stays unlabelled.
            double labelY = std::max(area.top + 14.0, y - 10.0);
            for (double y2 : candidates)
                if (fits(labelX, y2)) {
                    labelY = y2;
                    break;
                }
            cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.85);
            cairo_rectangle(cr, labelX - labelWidth / 2, labelY - 12.0, labelWidth, kLabelHeight);
            cairo_fill(cr);
            if (several)
                cairo_set_source_rgb(cr, colour[0] * 0.8, colour[1] * 0.8, colour[2] * 0.8);
            else
                cairo_set_source_rgb(cr, 0.60, 0.10, 0.08);
            drawText(cr, labelX, labelY, text, 12.0, Align::Centre, true);
            // Recorded even when it had to overlap, and shared by all curves, so earlier peaks get
            // the better places.
            placed.emplace_back(labelX, labelY);
        }
    }
    cairo_restore(cr);

    // The legend, top right inside the plot.
    if (several) {
        const double x = area.right() - 120.0;
        double y = area.top + 18.0;
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.9);
        // Two curves make a box 42 high. It begins 8 left of the sample lines and so ends 8 short
        // of the plot's right edge.
        cairo_rectangle(cr, x - 8.0, area.top + 4.0, 120.0, 18.0 * plot.curves.size() + 6.0);
        cairo_fill(cr);
        for (size_t c = 0; c < plot.curves.size(); ++c, y += 18.0) {
            const double* colour = curveColour(c);
            cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
            cairo_set_line_width(cr, 2.5);
            cairo_move_to(cr, x, y - 4.0);
            cairo_line_to(cr, x + 24.0, y - 4.0);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
            drawText(cr, x + 30.0, y, plot.curves[c].name, 12.0, Align::Left);
        }
    }

    // Drawn last, so that the curves do not cut into it. The half-pixel offsets let the line fill
    // whole pixels just inside the area.
    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, area.left + 0.5, area.top + 0.5, area.width - 1.0, area.height - 1.0);
    cairo_stroke(cr);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Nothing is written once cairo has recorded an error on the surface.
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && writePng(surface, file);
    cairo_surface_destroy(surface);
    return ok;
}
