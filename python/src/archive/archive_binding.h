// halvozeb._core's part for zeb-archive: the header of an audio file and
// the interval sums of a stretch of it.
#pragma once

#include <pybind11/pybind11.h>

namespace halvozeb {
void registerArchive(pybind11::module_& m);
}
