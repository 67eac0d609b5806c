// BitRevTable: the swap list that drives the bit-reversal permutation.
#include <stdint.h>

#include "fft/fft_internal.h"

namespace zeb::fft {

intptr_t bitRevEntries(int32_t m) {
    if (m < 0 || m > kMaxOrder) return -1;
    return m < 2 ? 1 : quarterLength(m) + 1;
}

// An index with top bit t, middle part i (m-2 bits) and bottom bit u reverses
// to u, rev(i), t; the table lists the middle parts only, as float offsets 4i.
void fillBitRev(int32_t* table, int32_t m) {
    if (m < 2) return;
    const int32_t r = m - 2;
    const intptr_t q = static_cast<intptr_t>(1) << r;
    intptr_t front = 0;
    intptr_t back = q - 1;
    intptr_t reversed = 0;
    for (intptr_t i = 1; i < q; ++i) {
        intptr_t e = q >> 1;
        while (e != 0 && e <= reversed) {
            reversed -= e;
            e >>= 1;
        }
        reversed += e;
        if (i < reversed) {
            table[front++] = static_cast<int32_t>(4 * i);
            table[front++] = static_cast<int32_t>(4 * reversed);
        } else if (i == reversed) {
            table[back--] = static_cast<int32_t>(4 * i);
        }
    }
    table[front] = 0;
    table[q] = 0;
}

}  // namespace zeb::fft
