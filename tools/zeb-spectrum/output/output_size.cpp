#include "output_size.h"

#include <math.h>
#include <stdio.h>

namespace {

// Characters of x printed with decimals places ("%.*f"): sign, digits of
// the whole part, point and decimals.
int printedWidth(double x, int decimals) {
    const double whole = fabs(x);
    const int digits = whole < 10.0 ? 1 : static_cast<int>(floor(log10(whole))) + 1;
    return (x < 0.0 ? 1 : 0) + digits + 1 + decimals;
}

// The summed widths of n values from first in steps of step, each printed
// with decimals places: exact at every power of ten the span passes.
double summedWidths(double first, double step, int64_t n, int decimals) {
    if (n <= 0) return 0.0;
    double total = 0.0;
    int64_t at = 0;
    while (at < n) {
        const double x = first + at * step;
        const int width = printedWidth(x, decimals);
        // The values keep this width up to the next power of ten.
        const double bound = pow(10.0, width - decimals - 1);
        int64_t same = step > 0.0 ? static_cast<int64_t>(ceil((bound - x) / step)) : n - at;
        if (same < 1) same = 1;
        if (same > n - at) same = n - at;
        total += static_cast<double>(same) * width;
        at += same;
    }
    return total;
}

}  // namespace

int64_t spectrogramCsvBytes(const SpectrogramShape& shape) {
    const int64_t bins = shape.lastBin - shape.firstBin + 1;
    if (shape.blocks <= 0 || bins <= 0) return 0;
    // A level is "-123.4567" or nearer 0; the floor, -200.0000, is the widest.
    const double levels = 9.0 * shape.streams + shape.streams;  // with their commas
    const double times = summedWidths(shape.firstTime, shape.timeStep, shape.blocks, 5) * bins;
    const double frequencies =
        summedWidths(shape.firstBin * shape.binHz, shape.binHz, bins, 4) * static_cast<double>(shape.blocks);
    const double lines = static_cast<double>(shape.blocks) * bins;
    return static_cast<int64_t>(times + frequencies + lines * (levels + 2.0));  // ",", "\n"
}

int64_t spectrogramNpyBytes(const SpectrogramShape& shape) {
    const int64_t bins = shape.lastBin - shape.firstBin + 1;
    return 128 + shape.blocks * shape.streams * bins * static_cast<int64_t>(sizeof(float));
}

std::string decimalSize(int64_t bytes) {
    const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000.0 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    char text[64];
    snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}
