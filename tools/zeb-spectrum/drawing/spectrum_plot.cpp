/*
 * Draws level curves over a shared frequency axis, with their peaks marked and labelled. Each
 * curve's levels become pixel rows, which are stroked and also recorded per pixel column as a
 * trace. The peaks are then split into harmonics, drawn at once as small dots, and marks, which
 * drawPeaks() labels after all curves are down, because the label placement needs every trace and
 * the boxes to keep clear. Curves, labels and marks are clipped to the plot area; the legend and
 * frame go on top, unclipped.
 */
#include "spectrum_plot.h"

#include <cairo.h>
#include <math.h>

#include <algorithm>

#include "label_layout.h"
#include "levels/level_scale.h"
#include "plot_axes.h"

namespace {

constexpr double kDotRadius = 4.0;
constexpr double kLabelHeight = 16.0, kLabelPadding = 4.0;
constexpr double kPeakDot[3] = {0.85, 0.20, 0.15};
constexpr double kPeakText[3] = {0.60, 0.10, 0.08};
// One colour per stream: the first as a single curve has always had, the
// others far from it and from each other.
constexpr double kCurveColours[][3] = {{0.10, 0.30, 0.62}, {0.84, 0.37, 0.00}, {0.00, 0.55, 0.35},
                                       {0.60, 0.20, 0.60}, {0.55, 0.45, 0.05}, {0.80, 0.10, 0.30},
                                       {0.20, 0.60, 0.80}, {0.35, 0.35, 0.35}};
// Colours repeat after the eighth curve: curve 8, counting from 0, looks like curve 0.
const double* curveColour(size_t c) { return kCurveColours[c % (sizeof kCurveColours / sizeof kCurveColours[0])]; }

struct Mark {
    double x, y;
    // Points into the SpectrumPlot being drawn, so its curves and peaks must not change while
    // marks are in use.
    const PlotPeak* peak;
    size_t curve;
    double low = 0.0, high = 0.0;  // a band's edges, in page pixels
};

constexpr double kHarmonicRadius = 2.5;

// Labels the marks and then draws their symbols. Space is requested in the order of marks, so the
// caller sorts them by importance first. several switches from the fixed peak colours to those of
// the curves.
void drawPeaks(cairo_t* cr, const PlotArea& area, const std::vector<Mark>& marks, bool several,
               const std::vector<Box>& keepClear, const std::vector<CurveTrace>& traces) {
    std::vector<LabelRequest> requests;
    for (const Mark& m : marks)
        requests.push_back({m.x, m.y, textWidth(cr, m.peak->label, 12.0, true) + 2 * kLabelPadding, kLabelHeight});
    const Box frame{area.left + 2.0, area.top + 2.0, area.width - 4.0, area.height - 4.0};
    // One place per request, in the same order: the loop below pairs places[i] with marks[i].
    const std::vector<LabelPlace> places = placeLabels(requests, frame, kDotRadius + 1.0, 3.0, keepClear, traces);
    for (size_t i = 0; i < marks.size(); ++i) {
        const LabelPlace& place = places[i];
        // A mark whose label found no room still gets its symbol in the second loop.
        if (!place.placed) continue;
        const double* colour = several ? curveColour(marks[i].curve) : kPeakText;
        // Text and leaders in a curve's colour are darkened by a fifth: a blue of 0.62 becomes
        // 0.496.
        const double shade = several ? 0.8 : 1.0;
        if (place.leader) {
            cairo_set_source_rgba(cr, colour[0] * shade, colour[1] * shade, colour[2] * shade, 0.8);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, marks[i].x, marks[i].y);
            cairo_line_to(cr, place.leaderX, place.leaderY);
            cairo_stroke(cr);
        }
        // A nearly opaque white patch keeps the text readable where it lies over grid lines or
        // curves.
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.88);
        cairo_rectangle(cr, place.box.left, place.box.top, place.box.width, place.box.height);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, colour[0] * shade, colour[1] * shade, colour[2] * shade);
        drawText(cr, place.box.left + kLabelPadding, place.box.bottom() - 4.0, marks[i].peak->label, 12.0,
                 Align::Left, true);
    }
    // The marks last, so that no leader line crosses one: a tone's dot, a
    // band's open diamond on the curve under a bar across the band.
    for (const Mark& m : marks) {
        const double* colour = several ? curveColour(m.curve) : kPeakDot;
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        // Without a fresh path cairo_arc would draw a line to the dot from any current point left
        // by earlier drawing, such as text.
        cairo_new_path(cr);
        if (m.peak->band) {
            const double r = kDotRadius + 1.0;
            cairo_move_to(cr, m.x, m.y - r);
            cairo_line_to(cr, m.x + r, m.y);
            cairo_line_to(cr, m.x, m.y + r);
            cairo_line_to(cr, m.x - r, m.y);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
            // Preserves the path so that the same diamond can be outlined next; the white inside
            // hides the curve and makes it look open.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
            cairo_set_line_width(cr, 1.8);
            cairo_stroke(cr);
            // The bar lies 8 pixels above the diamond's centre: its radius of 5 plus a gap of 3.
            const double y = m.y - r - 3.0;
            cairo_set_line_width(cr, 1.2);
            cairo_move_to(cr, m.low, y);
            cairo_line_to(cr, m.high, y);
            for (double x : {m.low, m.high}) {
                cairo_move_to(cr, x, y - 3.0);
                cairo_line_to(cr, x, y + 3.0);
            }
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, m.x, m.y, kDotRadius, 0.0, 2.0 * M_PI);
            cairo_fill(cr);
        }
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

    const auto xOf = [&](double hz) { return area.left + scale.position(hz) * area.width; };
    const bool several = plot.curves.size() > 1;

    // The clip holds until the cairo_restore after drawPeaks(), so curves that reach beyond fmin
    // or fmax stop at the plot's edge.
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    std::vector<CurveTrace> traces;
    for (size_t c = 0; c < plot.curves.size(); ++c) {
        const SpectrumCurve& curve = plot.curves[c];
        const double* colour = curveColour(c);
        // NaN means that the curve has no grid of its own. It needs isnan, as NaN never compares
        // equal to anything.
        const double firstBinHz = isnan(curve.firstBinHz) ? plot.firstBinHz : curve.firstBinHz;
        const double binHz = isnan(curve.binHz) ? plot.binHz : curve.binHz;
        // Levels to pixel rows through the library, then the curve.
        const int count = static_cast<int>(curve.levels.size());
        std::vector<float> scratch(static_cast<size_t>(count));
        std::vector<int16_t> rows(static_cast<size_t>(count));
        // The rows come back as offsets down from the top of the plot area, hence area.top +
        // rows[k] from here on.
        levelsToRows(curve.levels.data(), count, static_cast<float>(plot.top),
                     static_cast<float>(plot.top - plot.bottom), static_cast<float>(area.height), scratch.data(),
                     rows.data());
        if (!several) {
            // The outline starts and ends on the bottom edge, so the fill covers what lies under
            // the curve. Only a lone curve is filled.
            cairo_move_to(cr, xOf(firstBinHz), area.bottom());
            for (int k = 0; k < count; ++k)
                cairo_line_to(cr, xOf(firstBinHz + k * binHz), area.top + rows[k]);
            cairo_line_to(cr, xOf(firstBinHz + (count - 1) * binHz), area.bottom());
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.16, 0.42, 0.78, 0.22);
            cairo_fill(cr);
        }
        // The rows the curve passes through in each pixel column, for the labels.
        CurveTrace trace;
        trace.left = area.left;
        // One column more than the width, as the loop below includes x equal to area.width. The
        // inverted infinities let the first segment set both limits, and a column no segment
        // touches stays an empty range.
        trace.columns.assign(static_cast<size_t>(area.width) + 1, {HUGE_VAL, -HUGE_VAL});
        for (int k = 0; k + 1 < count || k == 0; ++k) {
            const double x0 = xOf(firstBinHz + k * binHz) - area.left;
            const double x1 = k + 1 < count ? xOf(firstBinHz + (k + 1) * binHz) - area.left : x0;
            const double y0 = area.top + rows[k], y1 = area.top + rows[std::min(k + 1, count - 1)];
            // A segment from 10.3 to 12.6 counts for columns 10 to 13, each with the segment's
            // full height. That is more than the line covers, so the trace errs towards keeping
            // labels away from the curve.
            for (int x = std::max(0, static_cast<int>(floor(std::min(x0, x1))));
                 x <= std::min(static_cast<int>(area.width), static_cast<int>(ceil(std::max(x0, x1)))); ++x) {
                auto& column = trace.columns[x];
                column.first = std::min(column.first, std::min(y0, y1));
                column.second = std::max(column.second, std::max(y0, y1));
            }
            if (count == 1) break;
        }
        traces.push_back(std::move(trace));
        cairo_new_path(cr);
        // With no current point the first cairo_line_to acts as a move, so k = 0 needs no special
        // case.
        for (int k = 0; k < count; ++k) cairo_line_to(cr, xOf(firstBinHz + k * binHz), area.top + rows[k]);
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_set_line_width(cr, 1.3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

    // The legend, top right inside the plot, kept clear of the labels.
    std::vector<Box> keepClear;
    double legendWidth = 120.0;
    for (const SpectrumCurve& curve : plot.curves)
        legendWidth = std::max(legendWidth, textWidth(cr, curve.name, 12.0) + 46.0);
    legendWidth = std::min(legendWidth, area.width - 16.0);
    const Box legend{area.right() - legendWidth - 8.0, area.top + 4.0, legendWidth, 18.0 * plot.curves.size() + 6.0};
    if (several) keepClear.push_back(legend);

    std::vector<Mark> marks, harmonics;
    for (size_t c = 0; c < plot.curves.size(); ++c)
        for (const PlotPeak& peak : plot.curves[c].peaks) {
            // On the default page, with the area from 72 to 556, a level of -30 between -120 and 0
            // gives 556 - 0.75 * 484 = 193. The clamp below keeps a peak outside the level range
            // visible at the edge, its dot whole.
            const double y = area.bottom() - (peak.level - plot.bottom) / (plot.top - plot.bottom) * area.height;
            Mark mark{xOf(peak.frequency), std::clamp(y, area.top + kDotRadius + 1.0, area.bottom() - kDotRadius - 1.0),
                      &peak, c};
            if (peak.band) {
                // The band's edges are limited to the plot's frequencies before conversion, so a
                // band that runs off the axis ends its bar at the border.
                mark.low = std::max(area.left, xOf(std::max(peak.low, plot.fmin)));
                mark.high = std::min(area.right(), xOf(std::min(peak.high, plot.fmax)));
            }
            (peak.harmonic ? harmonics : marks).push_back(mark);
        }
    // Harmonics: small dots, kept clear of the labels.
    for (const Mark& h : harmonics) {
        keepClear.push_back({h.x - kHarmonicRadius, h.y - kHarmonicRadius, 2 * kHarmonicRadius, 2 * kHarmonicRadius});
        const double* colour = several ? curveColour(h.curve) : kPeakDot;
        cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
        cairo_new_path(cr);
        cairo_arc(cr, h.x, h.y, kHarmonicRadius, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
    }
    // The strongest first, whichever curve it belongs to, gets the best place.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.y < b.y; });
    drawPeaks(cr, area, marks, several, keepClear, traces);
    cairo_restore(cr);

    // Drawn after the labels and outside the clip, so its box covers any curve that passes behind
    // it.
    if (several) {
        cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.9);
        cairo_rectangle(cr, legend.left, legend.top, legend.width, legend.height);
        cairo_fill(cr);
        // The first text baseline; each line sample sits 4 pixels above its baseline, about
        // mid-height of the letters.
        double y = area.top + 18.0;
        for (size_t c = 0; c < plot.curves.size(); ++c, y += 18.0) {
            const double* colour = curveColour(c);
            cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
            cairo_set_line_width(cr, 2.5);
            cairo_move_to(cr, legend.left + 8.0, y - 4.0);
            cairo_line_to(cr, legend.left + 32.0, y - 4.0);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
            drawText(cr, legend.left + 38.0, y, plot.curves[c].name, 12.0, Align::Left);
        }
    }

    cairo_set_source_rgb(cr, kInk[0], kInk[1], kInk[2]);
    cairo_set_line_width(cr, 1.0);
    // Drawn last to cover the cut ends of the curves. The half-pixel inset puts the one-pixel line
    // on whole pixels.
    cairo_rectangle(cr, area.left + 0.5, area.top + 0.5, area.width - 1.0, area.height - 1.0);
    cairo_stroke(cr);
    return canvas.finish();
}
