/*
 * Reduces the display codes to one bar height per text column, prints the rows from the top down,
 * then draws a frequency axis beneath. The loudest bin in a column sets its bar, so a narrow peak
 * survives the reduction. The axis needs fmax above fmin, because tick positions are divided by
 * their difference.
 */
#include "terminal_chart.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "plot_axes.h"

namespace {
constexpr int kColumns = 64;
constexpr int kRows = 16;
}  // namespace

void printTerminalChart(FILE* out, const std::vector<uint8_t>& codes, double bottom, double top, double fmin,
                        double fmax, const std::string& unit) {
    const int bins = static_cast<int>(codes.size());
    int heights[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        const int from = static_cast<int>(static_cast<long long>(c) * bins / kColumns);
        // With fewer bins than columns a range would come out empty, so it takes at least one bin
        // and neighbouring columns repeat it.
        const int to = std::max(from + 1, static_cast<int>(static_cast<long long>(c + 1) * bins / kColumns));
        int highest = 0;
        for (int k = from; k < std::min(to, bins); ++k) highest = std::max(highest, int{codes[k]});
        // Rounds to the nearest row: code 7 gives 0, code 8 gives 1 and code 255 gives 16.
        heights[c] = (highest * kRows + 127) / 255;
    }
    for (int row = kRows; row >= 1; --row) {
        if (row == kRows || row % 4 == 0)
            fprintf(out, "%7.1f %-5s|", bottom + (top - bottom) * row / kRows, unit.c_str());
        else
            fprintf(out, "             |");
        for (int c = 0; c < kColumns; ++c) fputc(heights[c] >= row ? '#' : ' ', out);
        fputc('\n', out);
    }
    // The axis, with ticks at round frequencies and their labels in kHz.
    double step = 1.0;
    const std::vector<double> ticks = niceTicks(fmin, fmax, 4, &step);
    std::string axis(kColumns, '-');
    std::string labels(kColumns + 16, ' ');
    size_t labelsEnd = 0;
    for (double f : ticks) {
        const size_t at = static_cast<size_t>(lround((f - fmin) / (fmax - fmin) * (kColumns - 1)));
        axis[at] = '+';
        const std::string text = frequencyLabel(f, true, step);
        const size_t start = at >= text.size() / 2 ? at - text.size() / 2 : 0;
        // A label needs a blank after the one before it. Otherwise it is dropped, though its tick
        // stays.
        if (start < labelsEnd + 1 && labelsEnd > 0) continue;
        labels.replace(start, text.size(), text);
        labelsEnd = start + text.size();
    }
    labels.resize(labelsEnd);
    fprintf(out, "%7.1f %-5s+%s\n", bottom, unit.c_str(), axis.c_str());
    fprintf(out, "              %s kHz\n", labels.c_str());
}
