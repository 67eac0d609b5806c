// The batched transforms: every row of an array along its last axis, in one
// call from Python, with the interpreter's lock released around the loop.
#pragma once

#include <pybind11/numpy.h>

namespace halvozeb {

namespace py = pybind11;

struct FftOptions {
  bool inverse = false;
  bool scale = true;
  bool inBitrev = false;
  bool outBitrev = false;
};

void registerTransforms(py::module_& m);

}  // namespace halvozeb
