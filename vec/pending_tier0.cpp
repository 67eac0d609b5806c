// Placeholder bodies until this subsystem's tier 0 lands: each one does nothing.
// Delete a function here when its real implementation is added.
#include "zeb.h"

namespace zeb::tier0 {

void ZEB_CALL zebsbThresh1(float* /*vec*/, int32_t /*len*/, float /*thresh*/, int32_t /*relOp*/) {}
void ZEB_CALL zebwbThresh1(int16_t* /*vec*/, int32_t /*len*/, int32_t /*thresh*/, int32_t /*relOp*/) {}
float ZEB_CALL zebsMax(const float* /*vec*/, int32_t /*len*/) { return {}; }
float ZEB_CALL zebsMin(const float* /*vec*/, int32_t /*len*/) { return {}; }

}  // namespace zeb::tier0
