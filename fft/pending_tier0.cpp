// Placeholder bodies until this subsystem's tier 0 lands: each one does nothing.
// Delete a function here when its real implementation is added.
#include "zeb.h"

namespace zeb::tier0 {

void ZEB_CALL zebcFft(FloatComplex* /*samps*/, int32_t /*order*/, int32_t /*flags*/) {}

}  // namespace zeb::tier0
