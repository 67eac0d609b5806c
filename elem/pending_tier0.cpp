// Placeholder bodies until this subsystem's tier 0 lands: each one does nothing.
// Delete a function here when its real implementation is added.
#include "zeb.h"

namespace zeb::tier0 {

void ZEB_CALL zebsbLg1(float* /*src*/, int32_t /*len*/) {}
void ZEB_CALL zebsbExp1(float* /*vec*/, int32_t /*len*/) {}

}  // namespace zeb::tier0
