/*
 * Copies a window's samples into a buffer from the library's allocator, then totals them and their
 * squares in double precision. hann() feeds that constructor with the real parts of a block of
 * ones after windowing. response() reads the stored samples and sum, so ok() must hold before it
 * is called.
 */
#include "window.h"

#include <HalvoZEB.h>
#include <math.h>

void Window::Free::operator()(float* p) const { zebFree(p); }

Window::Window(std::string name, const float* values, int length, double mainLobeBins, double sixDbBins)
    : name_(std::move(name)), length_(length), values_(zebsMalloc(length)), mainLobeBins_(mainLobeBins),
      sixDbBins_(sixDbBins) {
    if (!values_) return;
    zebsbCopy(values, values_.get(), length);
    for (int k = 0; k < length; ++k) {
        sum_ += values[k];
        squareSum_ += static_cast<double>(values[k]) * values[k];
    }
}

std::unique_ptr<Window> Window::hann(int length) {
    FloatComplex* ones = zebcMalloc(length);
    float* values = zebsMalloc(length);
    std::unique_ptr<Window> window;
    if (ones != nullptr && values != nullptr) {
        zebcbSet(1.0f, 0.0f, ones, length);
        zebcWinHann(ones, length);
        for (int k = 0; k < length; ++k) values[k] = ones[k].re;
        // The lobe reaches the transform's first zeros two bins out and is
        // two bins wide 6 dB down.
        window = std::make_unique<Window>("Hann", values, length, 2.0, 2.0);
        if (!window->ok()) window.reset();
    }
    zebFree(values);
    zebFree(ones);
    return window;
}

// Adds the samples up against a turning phase, going over the whole window on each call; bins may
// be fractional. Dividing by sum_ makes response(0) 1, and four equal samples give 0 one bin out.
double Window::response(double bins) const {
    double re = 0.0, im = 0.0;
    const double step = -2.0 * 3.14159265358979323846 * bins / length_;
    for (int k = 0; k < length_; ++k) {
        re += values_.get()[k] * cos(step * k);
        im += values_.get()[k] * sin(step * k);
    }
    return sqrt(re * re + im * im) / sum_;
}
