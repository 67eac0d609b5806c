// get_window and windows: every row of the analysis core's window table
// (the windows zeb-spectrum analyses with), as scipy.signal.get_window
// gives them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "windows/window_table.h"

namespace py = pybind11;

namespace halvozeb {
namespace {

py::array_t<double> getWindow(const std::string& name, py::handle count, bool sym) {
  // Python's bool is a subclass of int, so without the first test True would pass as n = 1. Taking
  // count as a bare handle also lets a float such as 8.0 be refused with this message.
  if (py::isinstance<py::bool_>(count) || !py::isinstance<py::int_>(count))
    throw py::type_error("get_window: n must be an integer, not " + std::string(py::str(py::repr(count))));
  const long long n = count.cast<long long>();
  // The largest n accepted is 2147483646, so both n and n + 1 fit an int, and the cast below loses
  // nothing.
  if (n < 1 || n >= INT32_MAX)
    throw py::value_error("get_window: " + std::to_string(n) + " points; a window has 1 to 2^31 - 2");
  WindowChoice choice;
  if (!parseWindow(name, choice))
    throw py::value_error("get_window: unknown window '" + name + "'; the windows are " + windowNames() + " (" +
                          windowParameterRanges() + ")");
  std::vector<double> w;
  {
    py::gil_scoped_release unlocked;
    w = windowCoefficients(choice, static_cast<int>(n), sym);
  }
  // A vector of another length is treated as a failed allocation and raised as MemoryError. The
  // test must precede the copy, which writes w.size() elements into room for n.
  if (w.size() != static_cast<std::size_t>(n)) throw std::bad_alloc();
  // The NumPy array is created only now because that needs the interpreter's lock, which the
  // computation above runs without.
  py::array_t<double> out(static_cast<py::ssize_t>(n));
  std::copy(w.begin(), w.end(), out.mutable_data());
  return out;
}

py::list windows() {
  py::list rows;
  for (const WindowRow& row : windowTable()) {
    py::dict entry;
    entry["name"] = row.name;
    entry["title"] = row.displayName;
    entry["scipy_name"] = row.scipyName;
    // A window without a parameter gets "parameter": None and no "default" or "range" key, so
    // callers must look at "parameter" first.
    if (row.parameter.given()) {
      entry["parameter"] = row.parameter.label;
      entry["default"] = row.parameter.fallback;
      entry["range"] = py::make_tuple(row.parameter.lowest, row.parameter.highest);
    } else {
      entry["parameter"] = py::none();
    }
    rows.append(entry);
  }
  return rows;
}

}  // namespace

// sym defaults to True, whereas scipy's get_window defaults to the periodic form; a call carried
// over from there needs sym=False to keep its weights.
void registerWindows(py::module_& m) {
  m.def("get_window", &getWindow, py::arg("window"), py::arg("n"), py::arg("sym") = true,
        "The n float64 coefficients of window: a name of windows() ('hann', 'flattop', ...), or\n"
        "'kaiser:BETA' for a parameter other than the default. sym=True (zeb-spectrum's\n"
        "windows) gives the symmetric window, sym=False the periodic one (scipy's fftbins=True);\n"
        "each agrees with scipy.signal.get_window(scipy_name, n, fftbins=not sym). Hann is the\n"
        "library's own (zebcWinHann on ones): float32, and in tiers 4 and 5 up to 640 points\n"
        "within about 3e-4 of the exact weights.");
  m.def("windows", &windows,
        "The windows get_window and zeb-spectrum know, one dict each: name, title, scipy_name\n"
        "and, for one with a parameter, its name, default and range.");
}

}  // namespace halvozeb
