// zebcWinHann, compiled once per tier: the argument checks, then the tier's
// window kernel.
#include "context.h"
#include "spectrum/kernels.h"
#include "units.h"

namespace zeb::ZEB_TIER {

void ZEB_CALL zebcWinHann(FloatComplex* buffer, int32_t n) {
    if (buffer == nullptr) {
        ZEB_REPORT(StatusBadArgument, "zebcWinHann", "Null pointer to buffer", units::kWindow);
        return;
    }
    if (n <= 2) {
        ZEB_REPORT(StatusBadArgument, "zebcWinHann", "Bad number of items", units::kWindow);
        return;
    }
    hannKernel(buffer, n);
}

}  // namespace zeb::ZEB_TIER
