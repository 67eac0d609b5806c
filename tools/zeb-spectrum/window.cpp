/*
 * Copies window coefficients into library-allocated memory and totals them and their squares in
 * the same pass, so a Window is complete once constructed.
 */
#include "window.h"

#include <HalvoZEB.h>
#include <math.h>

void Window::Free::operator()(float* p) const { zebFree(p); }

Window::Window(std::string name, const float* values, int length, double mainLobeBins)
    : name_(std::move(name)), length_(length), values_(zebsMalloc(length)), mainLobeBins_(mainLobeBins) {
    // On a failed allocation both sums stay 0 and ok() returns false, which hann() turns into a
    // null result.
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
        // Each input was 1 + 0i, so the real part left is the coefficient itself.
        for (int k = 0; k < length; ++k) values[k] = ones[k].re;
        // The lobe reaches the transform's first zeros two bins out.
        window = std::make_unique<Window>("Hann", values, length, 2.0);
        if (!window->ok()) window.reset();
    }
    zebFree(values);
    zebFree(ones);
    return window;
}
