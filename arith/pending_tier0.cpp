// Placeholder bodies until this subsystem's tier 0 lands: each one does nothing.
// Delete a function here when its real implementation is added.
#include "zeb.h"

namespace zeb::tier0 {

void ZEB_CALL zebsbSet(float /*val*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebcbSet(float /*re*/, float /*im*/, FloatComplex* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebcbZero(FloatComplex* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebsbCopy(const float* /*src*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebcbCopy(const FloatComplex* /*src*/, FloatComplex* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebsbAdd1(float /*val*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebsbSub1(float /*val*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebsbMpy1(float /*val*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebsbSub2(const float* /*val*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebsbMpy2(const float* /*src*/, float* /*dst*/, int32_t /*n*/) {}
void ZEB_CALL zebcbMpy2(const FloatComplex* /*src*/, FloatComplex* /*dst*/, int32_t /*n*/) {}
FloatComplex ZEB_CALL zebcAdd(FloatComplex /*a*/, FloatComplex /*b*/) { return {}; }
FloatComplex ZEB_CALL zebcMpy(FloatComplex /*a*/, FloatComplex /*b*/) { return {}; }

}  // namespace zeb::tier0
