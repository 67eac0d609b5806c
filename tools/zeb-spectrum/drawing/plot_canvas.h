// Where a plot is drawn: a cairo surface of the kind the output's extension
// names (.png an image, .svg and .pdf cairo's vector surfaces), written to
// an open file.
#pragma once

#include <cairo.h>
#include <stdio.h>

#include <string>

enum class ImageFormat { Png, Svg, Pdf };

// The format of path's extension (.png, .svg, .pdf in any case); false for
// any other extension or none.
bool imageFormatOf(const std::string& path, ImageFormat& format);
const char* imageFormatName(ImageFormat format);  // "PNG", "SVG", "PDF"

class PlotCanvas {
public:
    // A page of width x height pixels (points for SVG and PDF) that goes to file.
    PlotCanvas(ImageFormat format, int width, int height, FILE* file);
    ~PlotCanvas();
    PlotCanvas(const PlotCanvas&) = delete;
    PlotCanvas& operator=(const PlotCanvas&) = delete;

    cairo_t* cr() { return cr_; }
    ImageFormat format() const { return format_; }
    // Completes the page and writes it; false when drawing or writing failed.
    bool finish();

private:
    ImageFormat format_;
    FILE* file_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    bool finished_ = false;
};
