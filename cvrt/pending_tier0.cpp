// Placeholder bodies until this subsystem's tier 0 lands: each one does nothing.
// Delete a function here when its real implementation is added.
#include "zeb.h"

namespace zeb::tier0 {

void ZEB_CALL zebsbFloatToInt(const float* /*src*/, void* /*dst*/, int32_t /*len*/, int32_t /*intBits*/, int32_t /*flags*/) {}

}  // namespace zeb::tier0
