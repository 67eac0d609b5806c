// The peak search's cost on a spectrum zeb-spectrum wrote: reads its CSV
// (one stream, dBFS), builds the window's response table and searches the
// whole spectrum as the tool does, and prints the median of seven runs.
//
//   zeb-spectrum-peaks-bench CSV WINDOW ORDER
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "peak_search.h"
#include "windows/window_table.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: zeb-spectrum-peaks-bench CSV WINDOW ORDER\n");
        return 2;
    }
    WindowChoice choice;
    const int order = atoi(argv[3]);
    FILE* csv = fopen(argv[1], "r");
    if (!parseWindow(argv[2], choice) || csv == nullptr || order < 5 || order > 18) {
        fprintf(stderr, "zeb-spectrum-peaks-bench: bad arguments\n");
        return 2;
    }
    char line[256];
    if (fgets(line, sizeof line, csv) == nullptr) return 2;
    std::vector<double> power;
    double hz = 0.0, level = 0.0;
    while (fscanf(csv, "%lf,%lf", &hz, &level) == 2) power.push_back(pow(10.0, level / 10.0));
    fclose(csv);
    const int size = 1 << order;
    if (static_cast<int>(power.size()) != size / 2 + 1) {
        fprintf(stderr, "zeb-spectrum-peaks-bench: %zu bins, not those of order %d\n", power.size(), order);
        return 2;
    }
    // The coefficients as the analysis applies them, in single precision.
    std::vector<double> coefficients;
    for (double c : windowCoefficients(choice, size)) coefficients.push_back(static_cast<float>(c));
    zeb::peaks::SearchSettings settings;
    settings.binHz = 48000.0 / size;
    std::vector<double> times;
    size_t found = 0;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const zeb::peaks::WindowResponse response(coefficients, size);
        found = zeb::peaks::searchPeaks(power, response, settings).peaks.size();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    printf("%.4f %zu\n", times[3], found);
    return 0;
}
