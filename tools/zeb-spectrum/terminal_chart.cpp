#include "terminal_chart.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

namespace {
constexpr int kColumns = 64;
constexpr int kRows = 16;
}  // namespace

void printTerminalChart(const std::vector<uint8_t>& codes, double bottom, double top, double fmin, double fmax) {
    const int bins = static_cast<int>(codes.size());
    int heights[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        const int from = static_cast<int>(static_cast<long long>(c) * bins / kColumns);
        const int to = std::max(from + 1, static_cast<int>(static_cast<long long>(c + 1) * bins / kColumns));
        int highest = 0;
        for (int k = from; k < std::min(to, bins); ++k) highest = std::max(highest, int{codes[k]});
        heights[c] = (highest * kRows + 127) / 255;
    }
    for (int row = kRows; row >= 1; --row) {
        if (row == kRows || row % 4 == 0)
            printf("%7.1f dBFS |", bottom + (top - bottom) * row / kRows);
        else
            printf("             |");
        for (int c = 0; c < kColumns; ++c) putchar(heights[c] >= row ? '#' : ' ');
        putchar('\n');
    }
    printf("%7.1f dBFS +", bottom);
    for (int c = 0; c < kColumns; ++c) putchar(c % 16 == 0 ? '+' : '-');
    putchar('+');
    putchar('\n');
    // Labels under the five tick marks, in kHz.
    std::string labels(14 + kColumns + 8, ' ');
    for (int t = 0; t <= 4; ++t) {
        char text[32];
        snprintf(text, sizeof text, "%g", (fmin + (fmax - fmin) * t / 4) / 1000.0);
        const size_t at = 14 + static_cast<size_t>(t) * kColumns / 4;
        const size_t start = t == 0 ? at : at - std::min(at, strlen(text) / 2);
        labels.replace(start, strlen(text), text);
    }
    labels.resize(labels.find_last_not_of(' ') + 1);
    printf("%s kHz\n", labels.c_str());
}
