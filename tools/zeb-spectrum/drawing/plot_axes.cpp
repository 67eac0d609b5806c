/*
 * Draws the text and axes around a plot on a cairo context. Each axis function asks for ticks in
 * axis units, turns each into a fraction of the plot area and strokes its mark and label just
 * outside that area. Vertical axes subtract from the bottom edge, because y grows downwards. Text
 * goes through drawText, whose font choice textWidth repeats so that measured and drawn widths
 * agree. Most of these functions leave their colour, font and line width set on the context, so
 * callers can't count on earlier settings surviving.
 */
#include "plot_axes.h"

#include <math.h>

#include <algorithm>

namespace {

void setColour(cairo_t* cr, const double (&rgb)[3]) { cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]); }

}  // namespace

// y is the baseline; x is the left end, middle or right end of the text, depending on align. The
// text takes the context's current source colour.
void drawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    double startX = x;
    // The advance includes side bearings and trailing spaces, unlike the width of the ink.
    if (align == Align::Centre) startX = x - extents.x_advance / 2.0;
    if (align == Align::Right) startX = x - extents.x_advance;
    cairo_move_to(cr, startX, y);
    cairo_show_text(cr, text.c_str());
}

// Font face, weight and size have to stay the same as in drawText, or fitted text could overrun
// its room.
double textWidth(cairo_t* cr, const std::string& text, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void drawRotatedText(cairo_t* cr, double x, double y, const std::string& text, double size) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // A quarter turn anticlockwise, so the text reads from bottom to top, centred on (x, y). Save
    // and restore keep the rotation from reaching later drawing.
    cairo_rotate(cr, -M_PI / 2.0);
    drawText(cr, 0.0, 0.0, text, size, Align::Centre);
    cairo_restore(cr);
}

void fillBackground(cairo_t* cr, double width, double height) {
    // White remains the source colour afterwards, so whatever is drawn next has to set its own.
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
}

// Returns the text unchanged if it fits. Otherwise the result ends in an ellipsis, and when not
// even one character fits beside it, the ellipsis comes back alone, whatever its width.
std::string fittedText(cairo_t* cr, const std::string& text, double size, bool bold, double width) {
    if (textWidth(cr, text, size, bold) <= width) return text;
    const std::string ellipsis = "\xE2\x80\xA6";
    // Whole UTF-8 characters off the end until the rest and "..." fit.
    std::string kept = text;
    while (!kept.empty()) {
        // Steps back from the last byte over continuation bytes (10xxxxxx) to the lead byte. For a
        // final "é", bytes C3 A9, cut moves from A9 to C3 and both go, so no broken sequence is
        // left.
        size_t cut = kept.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
        kept.resize(cut);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        if (textWidth(cr, kept + ellipsis, size, bold) <= width) break;
    }
    return kept + ellipsis;
}

void drawTitle(cairo_t* cr, double width, const std::string& title, const std::string& subtitle) {
    // Both lines stay inside the page: the subtitle in a smaller size where
    // that is enough, either cut short with an ellipsis where it is not.
    const double room = width - 2.0 * kTitleMargin;
    setColour(cr, kInk);
    drawText(cr, width / 2.0, 28.0, fittedText(cr, title, 18.0, true, room), 18.0, Align::Centre, true);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.38);
    // Shrinks in half steps from 13 to no less than 10; fittedText then cuts the text at the size
    // reached.
    double size = 13.0;
    while (size > 10.0 && textWidth(cr, subtitle, size) > room) size -= 0.5;
    drawText(cr, width / 2.0, 50.0, fittedText(cr, subtitle, size, false, room), size, Align::Centre);
}

// gridLines takes effect on a horizontal axis only. With named false the ticks and their labels
// are still drawn, but not the axis name.
void drawFrequencyAxis(cairo_t* cr, const PlotArea& area, const FrequencyScale& scale, bool horizontal,
                       bool gridLines, bool named) {
    cairo_set_font_size(cr, 12.0);
    // The room a label needs along the axis: its width on a horizontal axis, its line height on a
    // vertical one.
    const std::vector<FrequencyTick> ticks =
        scale.ticks(horizontal ? area.width : area.height, horizontal ? 44.0 : 18.0);
    cairo_set_line_width(cr, 1.0);
    for (const FrequencyTick& tick : ticks) {
        const double at = scale.position(tick.hz);
        const double length = tick.label.empty() ? 3.0 : 5.0;
        if (horizontal) {
            // A line one unit wide centred on a half coordinate fills exactly one pixel column at
            // unit scale; on a whole one it would blur over two.
            const double x = round(area.left + at * area.width) + 0.5;
            if (gridLines) {
                setColour(cr, tick.label.empty() ? kMinorGrid : kGrid);
                cairo_move_to(cr, x, area.top);
                cairo_line_to(cr, x, area.bottom());
                cairo_stroke(cr);
            }
            // The grid line has changed the source colour, so ink is set again for the mark and
            // label.
            setColour(cr, kInk);
            cairo_move_to(cr, x, area.bottom());
            cairo_line_to(cr, x, area.bottom() + length);
            cairo_stroke(cr);
            if (!tick.label.empty()) drawText(cr, x, area.bottom() + 19, tick.label, 12.0, Align::Centre);
        } else {
            const double y = round(area.bottom() - at * area.height) + 0.5;
            setColour(cr, kInk);
            cairo_move_to(cr, area.left - length, y);
            cairo_line_to(cr, area.left, y);
            cairo_stroke(cr);
            // The baseline lies 4 units below the tick so that the digits sit about level with it.
            if (!tick.label.empty()) drawText(cr, area.left - 8, y + 4, tick.label, 12.0, Align::Right);
        }
    }
    // Needed where the loop drew no tick and the caller's colour is still set.
    setColour(cr, kInk);
    if (!named) return;
    const std::string name = frequencyAxisName(scale);
    if (horizontal)
        drawText(cr, area.left + area.width / 2, area.bottom() + 40, name, 13.0, Align::Centre);
    else
        drawRotatedText(cr, area.left - 52, area.top + area.height / 2, name, 13.0);
}

// Adds the scale kind to the name for log and mel, as in "Frequency (Hz), mel scale"; a linear
// axis gets no suffix.
std::string frequencyAxisName(const FrequencyScale& scale) {
    return scale.axisName() + (scale.kind() == FrequencyScaleKind::Log   ? ", log"
                               : scale.kind() == FrequencyScaleKind::Mel ? ", mel scale"
                                                                          : "");
}

void drawLevelAxis(cairo_t* cr, const PlotArea& area, double bottom, double top, bool gridLines,
                   const std::string& name) {
    double step = 10.0;
    // With top <= bottom this returns no ticks, so the division by their difference below isn't
    // reached.
    const std::vector<double> ticks = niceTicks(bottom, top, 8, &step);
    cairo_set_line_width(cr, 1.0);
    for (double level : ticks) {
        // For levels from -120 to 0 on an area 480 high, -40 lies 80 / 120 * 480 = 320 above the
        // bottom edge.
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
    drawRotatedText(cr, area.left - 52, area.top + area.height / 2, name, 13.0);
}

void drawTimeAxis(cairo_t* cr, const PlotArea& area, double start, double duration) {
    // About one tick per 90 units of width, held between 2 and 10: a width of 600 asks for 6.
    const TimeTicks ticks =
        timeTicks(start, duration, std::max(2, std::min(10, static_cast<int>(area.width / 90.0))));
    cairo_set_line_width(cr, 1.0);
    setColour(cr, kInk);
    for (const TimeTick& tick : ticks.ticks) {
        // Ticks are in absolute seconds, so start is subtracted to place them. A duration of zero
        // or less yields no ticks and thus no division.
        const double x = round(area.left + (tick.seconds - start) / duration * area.width) + 0.5;
        cairo_move_to(cr, x, area.bottom());
        cairo_line_to(cr, x, area.bottom() + 5);
        cairo_stroke(cr);
        drawText(cr, x, area.bottom() + 19, tick.label, 12.0, Align::Centre);
    }
    // These conditions mirror those in timeTicks that pick the label format; change them together,
    // or the name will contradict the labels.
    const char* name = !ticks.clock ? "Time (s)" : start + duration >= 3600.0 ? "Time (h:min:s)" : "Time (min:s)";
    drawText(cr, area.left + area.width / 2, area.bottom() + 40, name, 13.0, Align::Centre);
}
