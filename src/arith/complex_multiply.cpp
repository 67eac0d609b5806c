// zebcMpy, compiled for tier 0 and once more for tiers 4 and 5, which share
// that copy: the products stay in x87 registers and each part is rounded
// once, at its store.
#include "zeb.h"

namespace zeb::ZEB_TIER {

FloatComplex ZEB_CALL zebcMpy(FloatComplex a, FloatComplex b) {
    const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
    FloatComplex product;
    product.re = static_cast<float>(ar * br - ai * bi);
    product.im = static_cast<float>(ar * bi + ai * br);
    return product;
}

}  // namespace zeb::ZEB_TIER
