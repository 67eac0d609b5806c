// halvozeb._core: the library's exports over numpy arrays. The Python layer
// (halvozeb/__init__.py) turns keywords and dtypes into these calls.
#include <pybind11/pybind11.h>

#include "archive/archive_binding.h"
#include "transforms.h"
#include "vectors.h"

namespace halvozeb {
void registerWindows(pybind11::module_& m);  // windows.cpp
}

PYBIND11_MODULE(_core, m) {
  m.doc() = "The HalvoZEB exports over numpy arrays (see the halvozeb package).";
  halvozeb::registerVectors(m);
  halvozeb::registerTransforms(m);
  halvozeb::registerWindows(m);
  halvozeb::registerArchive(m);
}
