/*
 * Copies a window's samples into memory from the library, sums them and their squares in double,
 * and evaluates the transform's magnitude at fractional bins directly.
 */
#include "windows/window.h"

#include <HalvoZEB.h>
#include <math.h>

void Window::Free::operator()(float* p) const { zebFree(p); }

Window::Window(std::string name, const float* values, int length, double mainLobeBins)
    : name_(std::move(name)), length_(length), values_(zebsMalloc(length)), mainLobeBins_(mainLobeBins) {
    // The sums stay 0 and ok() is false; makeWindow then returns null.
    if (!values_) return;
    zebsbCopy(values, values_.get(), length);
    for (int k = 0; k < length; ++k) {
        sum_ += values[k];
        squareSum_ += static_cast<double>(values[k]) * values[k];
    }
}

double Window::response(double bins) const {
    double re = 0.0, im = 0.0;
    const double step = -2.0 * 3.14159265358979323846 * bins / length_;
    for (int k = 0; k < length_; ++k) {
        re += values_.get()[k] * cos(step * k);
        im += values_.get()[k] * sin(step * k);
    }
    return sqrt(re * re + im * im) / sum_;
}
