/*
 * Writes levels as CSV for the shown bins, firstBin to lastBin inclusive, with one level column
 * per stream.
 */
#include "csv_tables.h"

void writeSpectrumCsv(FILE* csv, const Run& run, const float* levels, int streams) {
    const int bins = run.layout.bins;
    fputs("frequency_hz", csv);
    for (int o = 0; o < streams; ++o) fprintf(csv, ",%s", levelColumn(run, o).c_str());
    fputc('\n', csv);
    for (int k = run.firstBin; k <= run.lastBin; ++k) {
        fprintf(csv, "%.4f", k * run.binHz);
        // Each stream holds all bins here, so k is the absolute bin number.
        for (int o = 0; o < streams; ++o) fprintf(csv, ",%.4f", levels[static_cast<size_t>(o) * bins + k]);
        fputc('\n', csv);
    }
}

void writeSpectrogramCsvHeader(FILE* csv, const Run& run, int streams) {
    fputs("time_s,frequency_hz", csv);
    for (int o = 0; o < streams; ++o) fprintf(csv, ",%s", levelColumn(run, o).c_str());
    fputc('\n', csv);
}

void writeSpectrogramCsvRows(FILE* csv, const Run& run, int64_t block, const float* scaled, int streams) {
    const int shown = run.lastBin - run.firstBin + 1;
    // The block's centre: with hop 512, size 1024, rate 48000 and start 0, block 3 is at 2048 /
    // 48000 = 0.04267 s.
    const double time =
        run.start + (static_cast<double>(block) * run.layout.hop + run.layout.size / 2.0) / run.info.rate;
    for (int k = 0; k < shown; ++k) {
        fprintf(csv, "%.5f,%.4f", time, (run.firstBin + k) * run.binHz);
        // Here each stream holds only the shown bins, so index 0 is firstBin.
        for (int o = 0; o < streams; ++o) fprintf(csv, ",%.4f", scaled[static_cast<size_t>(o) * shown + k]);
        fputc('\n', csv);
    }
}
