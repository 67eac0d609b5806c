/*
 * Declares the function that registers bindings on a given pybind11 module.
 */
#pragma once

#include <pybind11/pybind11.h>

namespace halvozeb {

void registerVectors(pybind11::module_& m);

}  // namespace halvozeb
