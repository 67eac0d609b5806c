#include "transforms.h"

#include <HalvoZEB.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <vector>

#include "arguments.h"
#include "rows.h"
#include "transform/real_fft.h"
#include "workers.h"

namespace halvozeb {
namespace {

using Complex = std::complex<float>;

int32_t fftFlags(const FftOptions& options) {
  if (options.inBitrev && options.outBitrev) valueError("fft: in_bitrev and out_bitrev exclude each other");
  int32_t flags = options.inverse ? FFT_INVERSE : FFT_FORWARD;
  if (options.inverse && !options.scale) flags |= FFT_NO_SCALE;
  if (options.inBitrev) flags |= FFT_IN_BITREV;
  if (options.outBitrev) flags |= FFT_OUT_BITREV;
  return flags;
}

// Calls work(samples) on every row of complex rows in place; rows whose
// samples are not adjacent are gathered into scratch vectors first and
// scattered back after, several rows at a time: the rows along the first
// axis of a C-ordered array lie side by side, so sample k of a block of
// rows is one run of memory instead of one cache line per row.
template <class Work>
void eachRowInPlace(const Rows& rows, py::ssize_t first, py::ssize_t count, Work&& work) {
  const py::ssize_t n = rows.length(), step = rows.step();
  if (step == static_cast<py::ssize_t>(sizeof(Complex))) {
    rows.each(first, count, [&](char* row) { work(reinterpret_cast<FloatComplex*>(row)); });
    return;
  }
  // Up to 16 rows per block, within about 1 MiB of scratch.
  constexpr py::ssize_t kScratchBytes = py::ssize_t{1} << 20;
  const py::ssize_t block = std::clamp<py::ssize_t>(kScratchBytes / (n * static_cast<py::ssize_t>(sizeof(Complex))),
                                                    1, 16);
  std::vector<Complex> scratch(static_cast<std::size_t>(n * block));
  std::vector<char*> starts;
  starts.reserve(static_cast<std::size_t>(block));
  auto flush = [&] {
    const auto rowsHere = static_cast<py::ssize_t>(starts.size());
    for (py::ssize_t k = 0; k < n; ++k)
      for (py::ssize_t b = 0; b < rowsHere; ++b)
        std::memcpy(&scratch[b * n + k], starts[b] + k * step, sizeof(Complex));
    for (py::ssize_t b = 0; b < rowsHere; ++b) work(reinterpret_cast<FloatComplex*>(&scratch[b * n]));
    for (py::ssize_t k = 0; k < n; ++k)
      for (py::ssize_t b = 0; b < rowsHere; ++b)
        std::memcpy(starts[b] + k * step, &scratch[b * n + k], sizeof(Complex));
    starts.clear();
  };
  rows.each(first, count, [&](char* row) {
    starts.push_back(row);
    if (static_cast<py::ssize_t>(starts.size()) == block) flush();
  });
  if (!starts.empty()) flush();
}

// The array a batched call writes its rows into: a new one, or the
// caller's, which must be exactly the C-contiguous array the call would make
// (a wrong shape would let the rows run past its end).
template <class T>
py::array_t<T> rowsOut(py::handle out, const std::vector<py::ssize_t>& shape, Kind kind, const std::string& name) {
  if (out.is_none()) return py::array_t<T>(shape);
  py::array array = typedArray(out, kind, name);
  requireWritable(array, name);
  const bool sameShape = array.ndim() == static_cast<py::ssize_t>(shape.size()) &&
                         std::equal(shape.begin(), shape.end(), array.shape());
  if (!sameShape) valueError(name + " has the wrong shape for the result");
  if (!(array.flags() & kCContiguous)) valueError(name + " must be contiguous");
  return py::reinterpret_borrow<py::array_t<T>>(array);
}

// fft_rows(x, inverse, scale, in_bitrev, out_bitrev): every row of complex64
// x along its last axis, in place.
// The parts a call is split into: as many as asked for, but no more than
// there are rows or CPUs to run them.
int partsFor(int workers, py::ssize_t rows) {
  if (workers < 1) valueError("workers must be at least 1, not " + std::to_string(workers));
  const py::ssize_t most = std::min<py::ssize_t>(availableCpus(), std::max<py::ssize_t>(rows, 1));
  return static_cast<int>(std::min<py::ssize_t>(workers, most));
}

void fftRows(py::handle object, FftOptions options, int workers) {
  py::array x = typedArray(object, Kind::Complex, "fft: x");
  requireWritable(x, "fft: x");
  if (x.ndim() == 0) valueError("fft: x must have at least one dimension");
  const int32_t flags = fftFlags(options);
  const Rows rows(x);
  const int order = orderOfLength(rows.length(), "fft");
  const int parts = partsFor(workers, rows.count());
  py::gil_scoped_release unlocked;
  runParts(parts, [&](int part) {
    const RowRange range = rowsOfPart(rows.count(), parts, part);
    if (range.count > 0) noteTables(order, options.outBitrev);
    eachRowInPlace(rows, range.first, range.count, [&](FloatComplex* row) { zebcFft(row, order, flags); });
  });
}

// rfft_rows(x): the n/2 + 1 bins of every row of float32 x along its last
// axis, as a new C-contiguous complex64 array.
py::array rfftRows(py::handle object, py::handle into, int workers) {
  py::array x = typedArray(object, Kind::Real, "rfft: x");
  if (x.ndim() == 0) valueError("rfft: x must have at least one dimension");
  const Rows rows(x);
  const py::ssize_t n = rows.length(), step = rows.step();
  const int order = orderOfLength(n, "rfft");
  std::vector<py::ssize_t> shape(x.shape(), x.shape() + x.ndim());
  shape.back() = n / 2 + 1;
  py::array_t<Complex> spectrum = rowsOut<Complex>(into, shape, Kind::Complex, "rfft: out");
  Complex* out = spectrum.mutable_data();
  const py::ssize_t bins = n / 2 + 1;
  const int parts = partsFor(workers, rows.count());
  {
    py::gil_scoped_release unlocked;
    runParts(parts, [&](int part) {
      const RowRange range = rowsOfPart(rows.count(), parts, part);
      // Each row is transformed in a scratch vector that stays in the
      // cache, and split from there into its place in the result.
      std::vector<Complex> scratch(static_cast<std::size_t>(n / 2 + 1));
      auto* packed = reinterpret_cast<float*>(scratch.data());
      if (order > 0 && range.count > 0) noteTables(order - 1, false);
      py::ssize_t r = range.first;
      rows.each(range.first, range.count, [&](char* row) {
        Complex* X = out + r++ * bins;
        if (n == 1) {
          float sample;
          std::memcpy(&sample, row, sizeof sample);
          X[0] = Complex(sample, 0.0f);
          return;
        }
        if (step == static_cast<py::ssize_t>(sizeof(float)))
          std::memcpy(packed, row, static_cast<std::size_t>(n) * sizeof(float));
        else
          for (py::ssize_t k = 0; k < n; ++k) std::memcpy(&packed[k], row + k * step, sizeof(float));
        zebcFft(reinterpret_cast<FloatComplex*>(scratch.data()), order - 1, FFT_FORWARD);
        RealSplit::forLength(n).forward(reinterpret_cast<const FloatComplex*>(scratch.data()),
                                        reinterpret_cast<FloatComplex*>(X));
      });
    });
  }
  return spectrum;
}

// irfft_rows(X, n, scale): n float32 samples from the n/2 + 1 bins of every
// row of complex64 X along its last axis, as a new C-contiguous array.
py::array irfftRows(py::handle object, py::ssize_t n, bool scale, py::handle into, int workers) {
  py::array X = typedArray(object, Kind::Complex, "irfft: x");
  if (X.ndim() == 0) valueError("irfft: x must have at least one dimension");
  const int order = orderOfLength(n, "irfft");
  const Rows rows(X);
  if (rows.length() != n / 2 + 1)
    valueError("irfft: " + std::to_string(n) + " samples come from " + std::to_string(n / 2 + 1) + " bins, not " +
               std::to_string(rows.length()));
  if (rows.step() % static_cast<py::ssize_t>(sizeof(Complex)) != 0)
    valueError("irfft: x's bins must lie a whole number of samples apart");
  const py::ssize_t step = rows.step() / static_cast<py::ssize_t>(sizeof(Complex));
  std::vector<py::ssize_t> shape(X.shape(), X.shape() + X.ndim());
  shape.back() = n;
  py::array_t<float> signal = rowsOut<float>(into, shape, Kind::Real, "irfft: out");
  float* out = signal.mutable_data();
  const int parts = partsFor(workers, rows.count());
  {
    py::gil_scoped_release unlocked;
    runParts(parts, [&](int part) {
      const RowRange range = rowsOfPart(rows.count(), parts, part);
      if (order > 0 && range.count > 0) noteTables(order - 1, false);
      py::ssize_t r = range.first;
      rows.each(range.first, range.count, [&](char* row) {
        float* samples = out + r++ * n;
        const auto* bins = reinterpret_cast<const Complex*>(row);
        if (n == 1) {
          samples[0] = bins[0].real();
          return;
        }
        auto* packed = reinterpret_cast<Complex*>(samples);
        RealSplit::forLength(n).inverse(reinterpret_cast<const FloatComplex*>(bins), step,
                                        reinterpret_cast<FloatComplex*>(packed), scale ? 0.5f : 1.0f);
        zebcFft(reinterpret_cast<FloatComplex*>(packed), order - 1,
                scale ? FFT_INVERSE : FFT_INVERSE | FFT_NO_SCALE);
      });
    });
  }
  return signal;
}

// hann_rows(x): every row of complex64 x along its last axis times the
// window of the row's length, in place.
void hannRows(py::handle object) {
  py::array x = typedArray(object, Kind::Complex, "hann: x");
  requireWritable(x, "hann: x");
  if (x.ndim() == 0) valueError("hann: x must have at least one dimension");
  const Rows rows(x);
  const py::ssize_t n = rows.length();
  if (n <= 2) valueError("hann: " + std::to_string(n) + " samples; the window needs at least 3");
  if (n > kMaxCount) valueError("hann: " + std::to_string(n) + " samples, more than a signed 32-bit count holds");
  py::gil_scoped_release unlocked;
  eachRowInPlace(rows, 0, rows.count(), [&](FloatComplex* row) { zebcWinHann(row, static_cast<int32_t>(n)); });
}

void tables(int order, bool outBitrev, int32_t action, const char* name) {
  if (order < 0 || order > 30) valueError(std::string(name) + ": order " + std::to_string(order) + " is outside 0..30");
  int32_t flags = action | (outBitrev ? FFT_OUT_BITREV : 0);
  if (action == FFT_INIT) flags |= FFT_FORWARD;
  zebcFft(nullptr, order, flags);
}

}  // namespace

void registerTransforms(py::module_& m) {
  m.def(
      "fft_rows",
      [](py::handle x, bool inverse, bool scale, bool inBitrev, bool outBitrev, int workers) {
        fftRows(x, FftOptions{inverse, scale, inBitrev, outBitrev}, workers);
      },
      py::arg("x"), py::arg("inverse").noconvert(), py::arg("scale").noconvert(), py::arg("in_bitrev").noconvert(),
      py::arg("out_bitrev").noconvert(), py::arg("workers") = 1);
  m.def("hann_rows", &hannRows, py::arg("x"));
  m.def("available_cpus", &availableCpus);
  m.def("pool_threads", &poolThreads);
  m.def("idle_seconds", &idleSeconds);
  m.def(
      "set_idle_seconds",
      [](double seconds) {
        if (!(seconds >= 0.0 && seconds <= 86400.0)) valueError("the idle time must lie in 0..86400 s");
        setIdleSeconds(seconds);
      },
      py::arg("seconds"));
  m.def(
      "order_of", [](py::ssize_t n, const std::string& name) { return orderOfLength(n, name); }, py::arg("n"),
      py::arg("name"));
  m.def("rfft_rows", &rfftRows, py::arg("x"), py::arg("out") = py::none(), py::arg("workers") = 1);
  m.def("irfft_rows", &irfftRows, py::arg("x"), py::arg("n"), py::arg("scale").noconvert(),
        py::arg("out") = py::none(), py::arg("workers") = 1);
  m.def(
      "fft_init", [](int order, bool outBitrev) { tables(order, outBitrev, FFT_INIT, "fft_init"); },
      py::arg("order"), py::arg("out_bitrev").noconvert());
  m.def(
      "fft_release", [](int order, bool outBitrev) { tables(order, outBitrev, FFT_RELEASE, "fft_release"); },
      py::arg("order"), py::arg("out_bitrev").noconvert());
}

}  // namespace halvozeb
