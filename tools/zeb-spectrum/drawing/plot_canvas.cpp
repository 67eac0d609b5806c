/*
 * Turns a file name's extension into an image format and wraps a cairo surface and context of that
 * format around an already open FILE. The drawing code paints through cr(), then calls finish()
 * once. SVG and PDF bytes reach the file through writeToFile as cairo produces them, while a PNG
 * stays in memory until finish() encodes it. The FILE is neither opened nor closed here.
 */
#include "plot_canvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <ctype.h>

namespace {

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
    return fwrite(data, 1, length, static_cast<FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                          : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool imageFormatOf(const std::string& path, ImageFormat& format) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: in "out.d/plot" the dot is at 3 and the
    // slash at 5, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string extension = path.substr(dot + 1);
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (extension == "png") {
        format = ImageFormat::Png;
    } else if (extension == "svg") {
        format = ImageFormat::Svg;
    } else if (extension == "pdf") {
        format = ImageFormat::Pdf;
    } else {
        return false;
    }
    return true;
}

const char* imageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: return "PNG";
        case ImageFormat::Svg: return "SVG";
        case ImageFormat::Pdf: return "PDF";
    }
    return "?";
}

PlotCanvas::PlotCanvas(ImageFormat format, int width, int height, FILE* file) : format_(format), file_(file) {
    switch (format) {
        case ImageFormat::Png: surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height); break;
        case ImageFormat::Svg:
            surface_ = cairo_svg_surface_create_for_stream(writeToFile, file, width, height);
            // Sizes in pixels, as the PNG has them, rather than points.
            cairo_svg_surface_set_document_unit(surface_, CAIRO_SVG_UNIT_PX);
            break;
        case ImageFormat::Pdf: surface_ = cairo_pdf_surface_create_for_stream(writeToFile, file, width, height); break;
    }
    cr_ = cairo_create(surface_);
}

PlotCanvas::~PlotCanvas() {
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

bool PlotCanvas::finish() {
    if (finished_) return false;
    finished_ = true;
    // A cairo context keeps its first error, so one check here covers all the drawing, but it must
    // come before the context is destroyed.
    bool ok = cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr_);
    // Null tells the destructor that the context has already gone; the surface is still its to
    // destroy.
    cr_ = nullptr;
    if (format_ == ImageFormat::Png) {
        cairo_surface_flush(surface_);
        ok = ok && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
             cairo_surface_write_to_png_stream(surface_, writeToFile, file_) == CAIRO_STATUS_SUCCESS;
    } else {
        // The vector surfaces write as they finish.
        cairo_surface_finish(surface_);
        ok = ok && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    }
    return ok;
}
