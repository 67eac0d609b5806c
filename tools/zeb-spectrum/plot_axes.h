// What both plots share: the page, title, tick marks with labels, and the
// PNG written to an open file.
#pragma once

#include <cairo.h>
#include <stdio.h>

#include <string>
#include <vector>

struct PlotArea {
    double left, top, width, height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> niceTicks(double lo, double hi, int wanted, double* stepOut = nullptr);

// Frequencies in Hz, or in kHz when the axis goes past 5 kHz.
bool frequencyInKilohertz(double fmax);
std::string frequencyLabel(double hz, bool kilohertz, double step);
// Seconds, or minutes:seconds on long axes.
std::string timeLabel(double seconds, double step);

enum class Align { Left, Centre, Right };
void drawText(cairo_t* cr, double x, double y, const std::string& text, double size, Align align,
              bool bold = false);
void drawRotatedText(cairo_t* cr, double x, double y, const std::string& text, double size);

void fillBackground(cairo_t* cr, double width, double height);
void drawTitle(cairo_t* cr, double width, const std::string& title, const std::string& subtitle);
// The frame of the plot area and its axes, with tick labels and axis names.
void drawFrequencyAxis(cairo_t* cr, const PlotArea& area, double fmin, double fmax, bool horizontal,
                       bool gridLines);
void drawLevelAxis(cairo_t* cr, const PlotArea& area, double bottom, double top, bool gridLines);
void drawTimeAxis(cairo_t* cr, const PlotArea& area, double duration);

// Writes the surface as PNG into file; false on failure.
bool writePng(cairo_surface_t* surface, FILE* file);

// Colours of the page.
constexpr double kInk[3] = {0.13, 0.13, 0.15};
constexpr double kGrid[3] = {0.86, 0.87, 0.89};
