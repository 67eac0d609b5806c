// The checks every binding makes before the library sees a pointer: the
// library reports a count <= 0 or a null pointer to its default handler,
// which ends the process, and it checks nothing about dtypes, layouts or
// lengths. A failed check raises TypeError or ValueError instead.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <string>

namespace halvozeb {

namespace py = pybind11;

enum class Kind { Real, Complex, Int16 };

// numpy's array flags (part of its stable ABI).
constexpr int kCContiguous = 0x0001;
constexpr int kAligned = 0x0100;
constexpr int kWriteable = 0x0400;

constexpr py::ssize_t kMaxCount = std::numeric_limits<int32_t>::max();

inline const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Real: return "float32";
    case Kind::Complex: return "complex64";
    case Kind::Int16: return "int16";
  }
  return "?";
}

inline py::dtype dtypeOf(Kind kind) {
  switch (kind) {
    case Kind::Real: return py::dtype::of<float>();
    case Kind::Complex: return py::dtype::of<std::complex<float>>();
    case Kind::Int16: return py::dtype::of<int16_t>();
  }
  return py::dtype::of<float>();
}

inline py::ssize_t itemSize(Kind kind) { return kind == Kind::Complex ? 8 : kind == Kind::Real ? 4 : 2; }

[[noreturn]] inline void typeError(const std::string& text) { throw py::type_error(text); }
[[noreturn]] inline void valueError(const std::string& text) { throw py::value_error(text); }

// An array of exactly the kind's dtype in native byte order (a big-endian
// float32 would be read as garbage), aligned to its element size.
inline py::array typedArray(py::handle object, Kind kind, const std::string& name) {
  if (!py::isinstance<py::array>(object))
    typeError(name + " must be a numpy array, not " + std::string(py::str(object.get_type().attr("__name__"))));
  auto array = py::reinterpret_borrow<py::array>(object);
  if (!array.dtype().equal(dtypeOf(kind)))
    typeError(name + " must have dtype " + kindName(kind) + ", not " + std::string(py::str(array.dtype())));
  if (!(array.flags() & kAligned)) valueError(name + " is not aligned to its element size");
  return array;
}

inline void requireWritable(const py::array& array, const std::string& name) {
  if (!(array.flags() & kWriteable)) valueError(name + " is read-only");
}

// What one library call reads or writes through a pointer and a count: a
// C-contiguous array of 1 to 2^31 - 1 elements, of one or more dimensions.
// The count is checked first, so that an array too long for a count is
// refused before anything else looks at it.
struct Vector {
  py::array array;
  void* data;
  int32_t count;
};

inline Vector vectorArgument(py::handle object, Kind kind, const std::string& name, bool writable) {
  py::array array = typedArray(object, kind, name);
  if (array.ndim() == 0) valueError(name + " must have at least one dimension");
  if (array.size() > kMaxCount)
    valueError(name + " has " + std::to_string(array.size()) + " elements, more than a signed 32-bit count holds");
  if (array.size() == 0) valueError(name + " is empty: the library reports a count <= 0");
  if (!(array.flags() & kCContiguous)) valueError(name + " must be contiguous (use numpy.ascontiguousarray)");
  if (writable) requireWritable(array, name);
  void* data = const_cast<void*>(array.data());
  auto count = static_cast<int32_t>(array.size());
  return {std::move(array), data, count};
}

inline void requireSameLength(const Vector& a, const Vector& b, const std::string& names) {
  if (a.count != b.count)
    valueError(names + " differ in length (" + std::to_string(a.count) + ", " + std::to_string(b.count) + ")");
}

// The library allows a second vector that starts where the destination
// starts, not one that overlaps it otherwise.
inline void requireIdenticalOrApart(const Vector& a, const Vector& b, const std::string& names) {
  auto first = reinterpret_cast<uintptr_t>(a.data), second = reinterpret_cast<uintptr_t>(b.data);
  if (first == second) return;
  uintptr_t firstEnd = first + static_cast<uintptr_t>(a.array.nbytes());
  uintptr_t secondEnd = second + static_cast<uintptr_t>(b.array.nbytes());
  if (first < secondEnd && second < firstEnd) valueError(names + " overlap without being the same vector");
}

// The order of a transform length: a power of two from 1 to 2^30 (2^31
// points would not fit the signed counts of the vectors around the transform).
inline int orderOfLength(py::ssize_t n, const std::string& name) {
  if (n < 1) valueError(name + ": a transform needs at least one point, not " + std::to_string(n));
  if (n > (py::ssize_t{1} << 30))
    valueError(name + ": the length " + std::to_string(n) + " is beyond 2^30, the longest transform");
  if ((n & (n - 1)) != 0) valueError(name + ": the length " + std::to_string(n) + " is not a power of two");
  int order = 0;
  while ((py::ssize_t{1} << order) < n) ++order;
  return order;
}

}  // namespace halvozeb
