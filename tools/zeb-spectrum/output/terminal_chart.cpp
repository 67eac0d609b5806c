/*
 * Draws a spectrum as a fixed grid of '#' bars, with levels on the left and frequencies below.
 * printTerminalChart first reduces the codes to one bar height per column, then prints the rows
 * from the top down, and last places ticks and labels in two strings that are printed under the
 * bars.
 */
#include "terminal_chart.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "frequency_scale.h"
#include "plot_axes.h"

namespace {
constexpr int kColumns = 64;
constexpr int kRows = 16;
}  // namespace

void printTerminalChart(FILE* out, const std::vector<uint8_t>& codes, double bottom, double top,
                        const FrequencyScale& scale, double binHz, int firstBin, const std::string& unit) {
    const int bins = static_cast<int>(codes.size());
    const bool linear = scale.kind() == FrequencyScaleKind::Linear;
    // Each column the loudest of its bins: equal shares on a linear axis,
    // the bins behind it on the others.
    const std::vector<BinSpan> spans = binsPerPixel(scale, kColumns, binHz, firstBin, firstBin + bins - 1);
    int heights[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        int from = static_cast<int>(static_cast<long long>(c) * bins / kColumns);
        // At least one bin per column: 100 bins give column 1 bins 1 and 2, while 32 bins make
        // neighbouring columns repeat a bin.
        int to = std::max(from + 1, static_cast<int>(static_cast<long long>(c + 1) * bins / kColumns));
        if (!linear) {
            // Spans hold absolute bin numbers with last included; codes starts at firstBin and the
            // loop stops before to.
            from = spans[c].first - firstBin;
            to = spans[c].last - firstBin + 1;
        }
        int highest = 0;
        for (int k = from; k < std::min(to, bins); ++k) highest = std::max(highest, int{codes[k]});
        // Rounds to the nearest row: code 7 gives 239 / 255 = 0, code 8 gives 255 / 255 = 1, and
        // code 255 fills all 16.
        heights[c] = (highest * kRows + 127) / 255;
    }
    for (int row = kRows; row >= 1; --row) {
        // The label is the level at the row's upper edge: from -100 to 0, row 12 reads -25. The
        // blank prefix of the other rows has the same width, which holds for units of up to five
        // characters.
        if (row == kRows || row % 4 == 0)
            fprintf(out, "%7.1f %-5s|", bottom + (top - bottom) * row / kRows, unit.c_str());
        else
            fprintf(out, "             |");
        for (int c = 0; c < kColumns; ++c) fputc(heights[c] >= row ? '#' : ' ', out);
        fputc('\n', out);
    }
    // The axis, with ticks at round frequencies and their labels: in kHz on
    // a linear axis, in Hz and k on the others.
    std::vector<std::pair<double, std::string>> ticks;
    if (linear) {
        double step = 1.0;
        for (double f : niceTicks(scale.fmin(), scale.fmax(), 4, &step))
            ticks.emplace_back(f, frequencyLabel(f, true, step));
    } else {
        for (const FrequencyTick& t : scale.ticks(kColumns, 5.0))
            if (!t.label.empty()) ticks.emplace_back(t.hz, t.label);
    }
    std::string axis(kColumns, '-');
    std::string labels(kColumns + 16, ' ');
    size_t labelsEnd = 0;
    for (const auto& [f, text] : ticks) {
        const size_t at = static_cast<size_t>(std::clamp(lround(scale.position(f) * (kColumns - 1)), 0L,
                                                         static_cast<long>(kColumns - 1)));
        axis[at] = '+';
        const size_t start = at >= text.size() / 2 ? at - text.size() / 2 : 0;
        // A label that would touch the one before is left out, though its '+' stays on the axis.
        if (start < labelsEnd + 1 && labelsEnd > 0) continue;
        labels.replace(start, text.size(), text);
        labelsEnd = start + text.size();
    }
    labels.resize(labelsEnd);
    fprintf(out, "%7.1f %-5s+%s\n", bottom, unit.c_str(), axis.c_str());
    fprintf(out, "              %s %s\n", labels.c_str(), linear ? "kHz" : "Hz");
}
