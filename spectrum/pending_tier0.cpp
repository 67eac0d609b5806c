// Placeholder bodies until this subsystem's tier 0 lands: each one does nothing.
// Delete a function here when its real implementation is added.
#include "zeb.h"

namespace zeb::tier0 {

void ZEB_CALL zebcbMag(const FloatComplex* /*src*/, float* /*mag*/, int32_t /*length*/) {}
void ZEB_CALL zebcWinHann(FloatComplex* /*buffer*/, int32_t /*n*/) {}

}  // namespace zeb::tier0
