// The CSV tables: the averaged spectrum, one row per bin (frequency_hz,
// then a level column per stream), and the spectrogram, one row per block
// and bin (time_s, frequency_hz, the levels), both in the scale shown.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "run.h"

// levels: each stream's run.layout.bins levels, one stream after another.
void writeSpectrumCsv(FILE* csv, const Run& run, const float* levels, int streams);
void writeSpectrogramCsvHeader(FILE* csv, const Run& run, int streams);
// scaled: the shown bins' levels of each stream of one block.
void writeSpectrogramCsvRows(FILE* csv, const Run& run, int64_t block, const float* scaled, int streams);
