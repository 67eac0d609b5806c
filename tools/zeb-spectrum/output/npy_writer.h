// A float32 matrix in NumPy's .npy format (version 1.0, C order), written
// row by row to a file whose row count is known only at the end: the header
// is written with room for any count and rewritten when the rows are done.
#pragma once

#include <stdint.h>
#include <stdio.h>

class NpyWriter {
public:
    // Writes the provisional header; false when the file cannot be written.
    // With several channels the matrix is rows x channels x columns, each
    // row's channels written one after another.
    // With timeRows false it holds one row per channel, an averaged
    // spectrum: (columns,) or channels x columns.
    bool begin(FILE* file, int64_t columns, int channels = 1, bool timeRows = true);
    // One channel's row of `columns` values.
    bool addRow(const float* values);
    // Rewrites the header with the rows written and leaves the file at its end.
    bool finish();
    int64_t rows() const { return written_ / channels_; }

    // The header's size: a multiple of 64, as NumPy aligns its data.
    static constexpr int kHeaderBytes = 128;

private:
    bool writeHeader();
    FILE* file_ = nullptr;
    int64_t columns_ = 0, written_ = 0;
    int channels_ = 1;
    bool ok_ = false;
    bool timeRows_ = true;
};
