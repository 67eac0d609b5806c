/*
 * Draws what the plots share with cairo: background, titles, text and the frequency, level and
 * time axes, and writes a surface out as PNG. The axis functions take their step from niceTicks,
 * place values linearly inside the PlotArea and hand the same step to the label functions, which
 * choose the decimals from it. Text takes the context's current colour, so the colour is set
 * before drawText. Later drawing covers earlier, so fillBackground has to come first.
 */
#include "plot_axes.h"

#include <math.h>

#include <algorithm>

namespace {

void setColour(cairo_t* cr, const double (&rgb)[3]) { cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]); }

std::string formatNumber(double value, double step) {
    // Enough decimals to tell neighbouring ticks apart.
    int decimals = 0;
    // Adds decimals until the step is a whole number at that scale, four at most: 0.25 becomes
    // 2.5, then 25, so two decimals. The tolerance absorbs binary rounding.
    while (decimals < 4 && fabs(step * pow(10.0, decimals) - round(step * pow(10.0, decimals))) > 1e-6)
        ++decimals;
    char text[64];
    // A tick that missed zero by a rounding error would otherwise print as "-0.0".
    snprintf(text, sizeof text, "%.*f", decimals, fabs(value) < step * 1e-6 ? 0.0 : value);
    return text;
}

}  // namespace

std::vector<double> niceTicks(double lo, double hi, int wanted, double* stepOut) {
    std::vector<double> ticks;
    // Also catches NaN. stepOut is left untouched here, which is why callers give their step a
    // starting value.
    if (!(hi > lo)) return ticks;
    const double raw = (hi - lo) / std::max(1, wanted);
    const double power = pow(10.0, floor(log10(raw)));
    double step = power;
    // The smallest of 1, 2, 5 or 10 times the power of ten that reaches raw. For 0 to 22050 with
    // 10 wanted, raw is 2205 and the step 5000, giving five ticks; wanted is a guide, not a
    // promise.
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * power;
        if (step >= raw) break;
    }
    // Starts at the first multiple of step inside the range: from -95 in steps of 20 that is -80.
    // The small tolerances keep a tick that falls on either end despite rounding.
    for (double t = ceil(lo / step - 1e-9) * step; t <= hi + step * 1e-9; t += step) ticks.push_back(t);
    if (stepOut != nullptr) *stepOut = step;
    return ticks;
}

// Decided from the axis's upper end, not per tick, so that one axis never mixes units; exactly
// 5000 stays in Hz.
bool frequencyInKilohertz(double fmax) { return fmax > 5000.0; }

std::string frequencyLabel(double hz, bool kilohertz, double step) {
    // The step is scaled along with the value so that the decimals fit the unit: 2500 Hz in steps
    // of 500 reads "2.5".
    return kilohertz ? formatNumber(hz / 1000.0, step / 1000.0) : formatNumber(hz, step);
}

std::string timeLabel(double seconds, double step) {
    if (step < 60.0) return formatNumber(seconds, step);
    // Rounded to whole seconds before splitting, so the seconds part never shows 60: 200 s reads
    // "3:20".
    const long total = lround(seconds);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// y is the text's baseline. Alignment goes by the advance width, not the inked shape, and the font
// chosen here stays set on the context.
void drawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    double startX = x;
    if (align == Align::Centre) startX = x - extents.x_advance / 2.0;
    if (align == Align::Right) startX = x - extents.x_advance;
    cairo_move_to(cr, startX, y);
    cairo_show_text(cr, text.c_str());
}

void drawRotatedText(cairo_t* cr, double x, double y, const std::string& text, double size) {
    // Saved and restored so that the shift and the quarter turn, which makes the text read
    // upwards, do not affect later drawing.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -M_PI / 2.0);
    drawText(cr, 0.0, 0.0, text, size, Align::Centre);
    cairo_restore(cr);
}

void fillBackground(cairo_t* cr, double width, double height) {
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

void drawTitle(cairo_t* cr, double width, const std::string& title, const std::string& subtitle) {
    setColour(cr, kInk);
    drawText(cr, width / 2.0, 28.0, title, 18.0, Align::Centre, true);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.38);
    drawText(cr, width / 2.0, 50.0, subtitle, 13.0, Align::Centre);
}

// gridLines has an effect only on a horizontal axis. With fmax not above fmin there are no ticks,
// so the division by their difference is never reached; the axis name is still drawn.
void drawFrequencyAxis(cairo_t* cr, const PlotArea& area, double fmin, double fmax, bool horizontal,
                       bool gridLines) {
    const bool khz = frequencyInKilohertz(fmax);
    double step = 1.0;
    const std::vector<double> ticks = niceTicks(fmin, fmax, horizontal ? 10 : 8, &step);
    cairo_set_line_width(cr, 1.0);
    for (double f : ticks) {
        const double at = (f - fmin) / (fmax - fmin);
        if (horizontal) {
            // The half puts a line one unit wide on the centre of a pixel, where it stays sharp
            // instead of spreading over two.
            const double x = round(area.left + at * area.width) + 0.5;
            if (gridLines) {
                setColour(cr, kGrid);
                cairo_move_to(cr, x, area.top);
                cairo_line_to(cr, x, area.bottom());
                cairo_stroke(cr);
            }
            // Set again for each tick, because the grid line has just changed the colour.
            setColour(cr, kInk);
            cairo_move_to(cr, x, area.bottom());
            cairo_line_to(cr, x, area.bottom() + 5);
            cairo_stroke(cr);
            drawText(cr, x, area.bottom() + 19, frequencyLabel(f, khz, step), 12.0, Align::Centre);
        } else {
            // Cairo's y grows downwards, so higher frequencies are subtracted from the bottom
            // edge.
            const double y = round(area.bottom() - at * area.height) + 0.5;
            setColour(cr, kInk);
            cairo_move_to(cr, area.left - 5, y);
            cairo_line_to(cr, area.left, y);
            cairo_stroke(cr);
            drawText(cr, area.left - 8, y + 4, frequencyLabel(f, khz, step), 12.0, Align::Right);
        }
    }
    setColour(cr, kInk);
    const std::string name = khz ? "Frequency (kHz)" : "Frequency (Hz)";
    if (horizontal)
        drawText(cr, area.left + area.width / 2, area.bottom() + 40, name, 13.0, Align::Centre);
    else
        drawRotatedText(cr, area.left - 52, area.top + area.height / 2, name, 13.0);
}

void drawLevelAxis(cairo_t* cr, const PlotArea& area, double bottom, double top, bool gridLines) {
    double step = 10.0;
    const std::vector<double> ticks = niceTicks(bottom, top, 8, &step);
    cairo_set_line_width(cr, 1.0);
    for (double level : ticks) {
        const double y = round(area.bottom() - (level - bottom) / (top - bottom) * area.height) + 0.5;
        if (gridLines) {
            setColour(cr, kGrid);
            cairo_move_to(cr, area.left, y);
            cairo_line_to(cr, area.right(), y);
            cairo_stroke(cr);
        }
        setColour(cr, kInk);
        cairo_move_to(cr, area.left - 5, y);
        cairo_line_to(cr, area.left, y);
        cairo_stroke(cr);
        drawText(cr, area.left - 8, y + 4, formatNumber(level, step), 12.0, Align::Right);
    }
    setColour(cr, kInk);
    drawRotatedText(cr, area.left - 52, area.top + area.height / 2, "Level (dBFS)", 13.0);
}

// duration must be above zero, as each position is a fraction of it.
void drawTimeAxis(cairo_t* cr, const PlotArea& area, double duration) {
    double step = 1.0;
    // Only the step is wanted; the ticks returned are dropped because the step may still change
    // below.
    niceTicks(0.0, duration, 10, &step);
    if (step >= 60.0) {
        // Whole minutes read better than 200 s steps.
        step = std::max(60.0, round(step / 60.0) * 60.0);
    }
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kInk);
    for (double t = 0.0; t <= duration + step * 1e-9; t += step) {
        const double x = round(area.left + t / duration * area.width) + 0.5;
        cairo_move_to(cr, x, area.bottom());
        cairo_line_to(cr, x, area.bottom() + 5);
        cairo_stroke(cr);
        drawText(cr, x, area.bottom() + 19, timeLabel(t, step), 12.0, Align::Centre);
    }
    // The same limit of 60 as in timeLabel, so the name matches the format of the labels.
    drawText(cr, area.left + area.width / 2, area.bottom() + 40, step >= 60.0 ? "Time (min:s)" : "Time (s)", 13.0,
             Align::Centre);
}

namespace {
// Cairo calls this for successive pieces of the PNG; a short write is reported as an error so that
// writePng fails.
cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    return fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                          : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

// Success means that stdio took all the bytes; the file is neither flushed nor closed here, so the
// caller must still check that.
bool writePng(cairo_surface_t* surface, FILE* file) {
    return cairo_surface_write_to_png_stream(surface, writeToFile, file) == CAIRO_STATUS_SUCCESS;
}
