// What both plots share: the page, title, and the axes with their tick
// marks and labels.
#pragma once

#include <cairo.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "axis_ticks.h"
#include "frequency_scale.h"

struct PlotArea {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

enum class Align { Left, Centre, Right };
void drawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align,
              bool bold = false);
double textWidth(cairo_t* cr, const std::string& text, double size, bool bold = false);
void drawRotatedText(cairo_t* cr, double x, double y, const std::string& text, double size);

void fillBackground(cairo_t* cr, double width, double height);
void drawTitle(cairo_t* cr, double width, const std::string& title, const std::string& subtitle);
// The frame of the plot area and its axes, with tick labels and axis names.
// named false leaves out the axis's name, for panels that share one.
void drawFrequencyAxis(cairo_t* cr, const PlotArea& area, const FrequencyScale& scale, bool horizontal,
                       bool gridLines, bool named = true);
// "Frequency (kHz)", "Frequency (Hz), log", ...
std::string frequencyAxisName(const FrequencyScale& scale);
// text, cut short with an ellipsis to fit width at size.
std::string fittedText(cairo_t* cr, const std::string& text, double size, bool bold, double width);
// Room the title and subtitle keep from the page's edges.
constexpr double kTitleMargin = 8.0;
// name: "Level (dBFS)", ...
void drawLevelAxis(cairo_t* cr, const PlotArea& area, double bottom, double top, bool gridLines,
                   const std::string& name);
// Times from start to start + duration seconds into the file.
void drawTimeAxis(cairo_t* cr, const PlotArea& area, double start, double duration);

// Colours of the page.
constexpr double kInk[3] = {0.13, 0.13, 0.15};
constexpr double kGrid[3] = {0.86, 0.87, 0.89};
constexpr double kMinorGrid[3] = {0.93, 0.935, 0.945};
