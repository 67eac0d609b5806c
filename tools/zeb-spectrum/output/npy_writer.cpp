/*
 * Streams float32 rows to a file behind a fixed-size header that is written twice. begin puts it
 * down before any row is counted, addRow counts the rows that went out whole, and finish goes back
 * to the start and writes it again with the real count. ok_ ties the calls together: after a
 * failure addRow and finish return false without touching the file.
 */
#include "npy_writer.h"

#include <string.h>

// The data goes out as the processor holds it; .npy says "<f4".
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the .npy data is written little-endian");

bool NpyWriter::writeHeader() {
    char header[kHeaderBytes];
    memcpy(header, "\x93NUMPY\x01\x00", 8);
    // The 10 bytes before the dictionary are the magic, the version and this length: 128 - 10 =
    // 118, stored low byte first.
    const int dictBytes = kHeaderBytes - 10;
    header[8] = static_cast<char>(dictBytes & 0xFF);
    header[9] = static_cast<char>(dictBytes >> 8);
    char* dict = header + 10;
    char shape[96];
    if (!timeRows_ && channels_ == 1)
        snprintf(shape, sizeof shape, "(%lld,)", static_cast<long long>(columns_));
    else if (!timeRows_)
        snprintf(shape, sizeof shape, "(%d, %lld)", channels_, static_cast<long long>(columns_));
    else if (channels_ == 1)
        snprintf(shape, sizeof shape, "(%lld, %lld)", static_cast<long long>(rows()), static_cast<long long>(columns_));
    else
        snprintf(shape, sizeof shape, "(%lld, %d, %lld)", static_cast<long long>(rows()), channels_,
                 static_cast<long long>(columns_));
    const int used = snprintf(dict, static_cast<size_t>(dictBytes),
                              "{'descr': '<f4', 'fortran_order': False, 'shape': %s, }", shape);
    if (used < 0 || used >= dictBytes - 1) return false;
    // Spaces up to the final newline keep the header at kHeaderBytes however many digits the shape
    // has, so the second writing ends exactly where the data starts.
    memset(dict + used, ' ', static_cast<size_t>(dictBytes - used - 1));
    dict[dictBytes - 1] = '\n';
    return fwrite(header, 1, sizeof header, file_) == sizeof header;
}

bool NpyWriter::begin(FILE* file, int64_t columns, int channels, bool timeRows) {
    file_ = file;
    timeRows_ = timeRows;
    columns_ = columns;
    channels_ = channels;
    written_ = 0;
    ok_ = file_ != nullptr && columns_ > 0 && channels_ > 0 && writeHeader();
    return ok_;
}

bool NpyWriter::addRow(const float* values) {
    if (!ok_) return false;
    ok_ = fwrite(values, sizeof(float), static_cast<size_t>(columns_), file_) == static_cast<size_t>(columns_);
    if (ok_) ++written_;
    return ok_;
}

// With 2 channels, 7 rows written leave a remainder of 1 and the call fails.
bool NpyWriter::finish() {
    if (!ok_) return false;
    // A row cut short by a failed run would leave the shape wrong.
    ok_ = written_ % channels_ == 0 && fflush(file_) == 0 && fseeko(file_, 0, SEEK_SET) == 0 && writeHeader() &&
          fseeko(file_, 0, SEEK_END) == 0;
    return ok_;
}
