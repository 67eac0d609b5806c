/*
 * Exposes the archive reader to Python: probing an audio file's header, and accumulating one
 * channel's spectra per time interval. Each binding runs its C++ work with the GIL released, then
 * takes it back to build a dict of results. Vectors are copied into new NumPy arrays, so nothing
 * returned refers to C++ storage. A std::runtime_error from the work surfaces as OSError carrying
 * the path, while bad stretch arguments raise ValueError before the work starts.
 */
#include "archive_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <stdexcept>

#include "block_reader.h"
#include "interval_accumulator.h"

namespace py = pybind11;

namespace halvozeb {
namespace {

// Precondition: values holds exactly rows * columns elements, row after row. The copy is sized by
// values alone, so a mismatch would overrun the array or leave its tail unset.
template <typename T>
py::array_t<T> asArray(const std::vector<T>& values, py::ssize_t rows, py::ssize_t columns) {
  py::array_t<T> array({rows, columns});
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

template <typename T>
py::array_t<T> asArray(const std::vector<T>& values) {
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// The three-element tuple makes Python fill in errno (0), strerror and filename on the OSError.
// Needs the GIL, since it creates Python objects.
[[noreturn]] void raiseOsError(const std::string& path, const std::string& reason) {
  PyErr_SetObject(PyExc_OSError, py::make_tuple(0, reason, path).ptr());
  throw py::error_already_set();
}

py::dict probe(const std::string& path) {
  archive::AudioHeader info;
  try {
    // The release is scoped to the try block, so unwinding retakes the GIL before the handler
    // calls raiseOsError.
    py::gil_scoped_release unlocked;
    info = archive::probeAudio(path);
  } catch (const std::runtime_error& error) {
    raiseOsError(path, error.what());
  }
  py::dict result;
  result["frames"] = info.frames;
  result["sample_rate"] = info.sampleRate;
  result["channels"] = info.channels;
  result["format"] = info.format;
  result["truncation"] = info.truncation;
  return result;
}

py::dict stretch(const std::string& path, int channel, int64_t begin, int64_t end, int64_t startNs, int sampleRate,
                 int64_t intervalNs, int64_t blockLength, int64_t blockHop, bool oneHertz) {
  if (sampleRate <= 0) throw py::value_error("sample_rate must be positive");
  if (intervalNs <= 0) throw py::value_error("interval_ns must be positive");
  // A power of two shares no bit with its predecessor: 8 & 7 is 0 and passes, 6 & 5 is 4 and is
  // refused.
  if (blockLength < 4 || (blockLength & (blockLength - 1)) != 0 || blockLength > (int64_t{1} << 30))
    throw py::value_error("block_length must be a power of two from 4 to 2**30");
  if (blockHop <= 0) throw py::value_error("block_hop must be positive");
  if (begin < 0 || end < begin) throw py::value_error("need 0 <= begin <= end");
  if (oneHertz && sampleRate < 3) throw py::value_error("the 1 Hz spectrum needs a sample rate of at least 3");
  if (blockHop > blockLength) throw py::value_error("block_hop must not exceed block_length");
  // Filled by position; neighbouring int64_t values swapped by mistake would still compile.
  archive::StretchRequest request{path, channel, begin, end, startNs, sampleRate, intervalNs, blockLength, blockHop,
                            oneHertz};
  archive::IntervalSums sums;
  try {
    py::gil_scoped_release unlocked;
    sums = archive::accumulateStretch(request);
  } catch (const std::runtime_error& error) {
    raiseOsError(path, error.what());
  }
  // One row per interval; with no intervals the matrices have zero rows but keep their column
  // count.
  const auto k = static_cast<py::ssize_t>(sums.interval.size());
  py::dict result;
  result["interval"] = asArray(sums.interval);
  result["frames"] = asArray(sums.frames);
  result["blocks"] = asArray(sums.blocks);
  // Bins from zero to half the block length inclusive: a block of 1024 gives 513 columns.
  result["density"] = asArray(sums.density, k, static_cast<py::ssize_t>(blockLength / 2 + 1));
  // These keys are absent, not empty, when the 1 Hz spectrum was not requested.
  if (oneHertz) {
    result["one_hertz_blocks"] = asArray(sums.oneHertzBlocks);
    result["one_hertz_power"] = asArray(sums.oneHertzPower, k, static_cast<py::ssize_t>(sampleRate / 2 + 1));
    result["one_hertz_window_squares"] = sums.oneHertzWindowSquares;
  }
  result["frames_read"] = sums.framesRead;
  result["ended_early"] = sums.endedEarly;
  result["read_error"] = sums.readError;
  result["non_finite"] = sums.nonFinite;
  result["first_non_finite"] = sums.firstNonFinite;
  return result;
}

}  // namespace

void registerArchive(py::module_& m) {
  m.def("_archive_probe", &probe, py::arg("path"),
        "The header of an audio file: frames, sample_rate, channels, format (OSError when unreadable).");
  m.def("_archive_stretch", &stretch, py::arg("path"), py::arg("channel"), py::arg("begin"), py::arg("end"),
        py::arg("start_ns"), py::arg("sample_rate"), py::arg("interval_ns"), py::arg("block_length"),
        py::arg("block_hop"), py::arg("one_hertz"),
        "Per interval of absolute time over frames [begin, end) of one channel of a file: the Welch density "
        "times the blocks, and the sums of the 1 Hz blocks' |X|^2.");
}

}  // namespace halvozeb
