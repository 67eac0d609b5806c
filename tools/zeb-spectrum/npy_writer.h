// A float32 matrix in NumPy's .npy format (version 1.0, C order), written
// row by row to a file whose row count is known only at the end: the header
// is written with room for any count and rewritten when the rows are done.
#pragma once

#include <stdint.h>
#include <stdio.h>

class NpyWriter {
public:
    // Writes the provisional header; false when the file cannot be written.
    bool begin(FILE* file, int64_t columns);
    // One row of `columns` values.
    bool addRow(const float* values);
    // Rewrites the header with the rows written and leaves the file at its end.
    bool finish();
    int64_t rows() const { return rows_; }

    // The header's size: a multiple of 64, as NumPy aligns its data.
    static constexpr int kHeaderBytes = 128;

private:
    bool writeHeader();
    FILE* file_ = nullptr;
    int64_t columns_ = 0, rows_ = 0;
    bool ok_ = false;
};
