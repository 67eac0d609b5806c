// The element-wise exports over whole arrays: each binding checks its
// arrays (arguments.h), then makes one library call with the interpreter's
// lock released.
#include <HalvoZEB.h>

#include <complex>

#include "arguments.h"
#include "vectors.h"

namespace halvozeb {
namespace {

// Reads the untyped data pointer of a checked Vector as elements of T. The cast verifies nothing,
// so T has to match the Kind the vector was checked for: float for Real, FloatComplex for Complex,
// int16_t for Int16.
template <class T>
T* as(const Vector& v) {
  return static_cast<T*>(v.data);
}

using Unary = void(ZEBAPI*)(float*, int32_t);
using Scalar = void(ZEBAPI*)(float, float*, int32_t);
using Binary = void(ZEBAPI*)(const float*, float*, int32_t);

// The library function is a template argument, so one body serves every in-place function of this
// signature. name only builds the prefix of error messages, such as "exp: x".
template <Unary function>
void unary(py::handle x, const char* name) {
  Vector v = vectorArgument(x, Kind::Real, std::string(name) + ": x", true);
  // No Python object may be touched from here until the function ends. v is declared before the
  // guard and so destroyed after it, which means the array reference it holds is dropped with the
  // lock held again.
  py::gil_scoped_release unlocked;
  function(as<float>(v), v.count);
}

template <Scalar function>
void withScalar(py::handle x, float value, const char* name) {
  Vector v = vectorArgument(x, Kind::Real, std::string(name) + ": x", true);
  py::gil_scoped_release unlocked;
  function(value, as<float>(v), v.count);
}

// dst op= src for two vectors of one kind and length that start at one
// address or do not overlap.
template <class Call>
void withVector(py::handle dst, py::handle src, Kind kind, const char* name, Call call) {
  const std::string prefix(name);
  Vector d = vectorArgument(dst, kind, prefix + ": x", true);
  Vector s = vectorArgument(src, kind, prefix + ": operand", false);
  // With equal lengths established, the single count d.count passed below holds for both arrays.
  requireSameLength(d, s, prefix + ": x and operand");
  requireIdenticalOrApart(d, s, prefix + ": x and operand");
  py::gil_scoped_release unlocked;
  // The source goes first and the destination second, the library's order: for x -= y, s is y and
  // d is x.
  call(s.data, d.data, d.count);
}

// These two convert single numbers by value between pybind11's complex type and the library's
// struct; whole arrays are cast in place by as() instead.
FloatComplex cell(std::complex<float> z) { return {z.real(), z.imag()}; }
std::complex<float> value(FloatComplex c) { return {c.re, c.im}; }

py::array mallocBlock(int64_t n, bool complex) {
  const int64_t size = complex ? 8 : 4;
  // The bound keeps the byte size plus 36 within a signed 32-bit count. For complex elements, n =
  // 268435451 gives 2147483644 and passes, while one more gives 2147483652 and is refused.
  if (n < 0 || n * size + 36 > kMaxCount)
    valueError("empty: n=" + std::to_string(n) + " is outside 0..(2^31 - 37) / " + std::to_string(size));
  void* block = complex ? static_cast<void*>(zebcMalloc(static_cast<int32_t>(n)))
                        : static_cast<void*>(zebsMalloc(static_cast<int32_t>(n)));
  // This must come before the capsule, which cannot hold a null pointer; Python sees a
  // MemoryError.
  if (!block) throw std::bad_alloc();
  // From here the capsule owns the block and frees it even if making the array throws. Passed as
  // the array's base, it makes NumPy use the block without copying and keeps it alive as long as
  // an array refers to it.
  py::capsule owner(block, [](void* p) { zebFree(p); });
  if (complex) return py::array_t<std::complex<float>>({n}, static_cast<std::complex<float>*>(block), owner);
  return py::array_t<float>({n}, static_cast<float*>(block), owner);
}

}  // namespace

void registerVectors(py::module_& m) {
  // noconvert stops pybind11 from taking None or another object with a truth value as the flag.
  m.def("malloc", &mallocBlock, py::arg("n"), py::arg("complex").noconvert());
  m.def("version", [] {
    const LibVersion* v = zebGetLibVersion();
    return py::make_tuple(v->majorVersion, v->minorVersion, v->buildNumber, v->libraryName, v->versionText,
                          v->internalVersionText, v->buildDateText, v->callingConventionText);
  });

  m.def("fill_real", [](py::handle dst, float value) {
    Vector d = vectorArgument(dst, Kind::Real, "fill: dst", true);
    py::gil_scoped_release unlocked;
    zebsbSet(value, as<float>(d), d.count);
  });
  m.def("fill_complex", [](py::handle dst, float re, float im) {
    Vector d = vectorArgument(dst, Kind::Complex, "fill: dst", true);
    py::gil_scoped_release unlocked;
    zebcbSet(re, im, as<FloatComplex>(d), d.count);
  });
  m.def("zero", [](py::handle dst) {
    Vector d = vectorArgument(dst, Kind::Complex, "zero: dst", true);
    py::gil_scoped_release unlocked;
    zebcbZero(as<FloatComplex>(d), d.count);
  });
  m.def("copy", [](py::handle src, py::handle dst, bool complex) {
    const Kind kind = complex ? Kind::Complex : Kind::Real;
    Vector s = vectorArgument(src, kind, "copy: src", false);
    Vector d = vectorArgument(dst, kind, "copy: dst", true);
    requireSameLength(s, d, "copy: src and dst");
    // Copying an array onto itself is allowed, but a partial overlap is refused before the library
    // sees it.
    requireIdenticalOrApart(s, d, "copy: src and dst");
    py::gil_scoped_release unlocked;
    if (complex)
      zebcbCopy(as<const FloatComplex>(s), as<FloatComplex>(d), s.count);
    else
      zebsbCopy(as<const float>(s), as<float>(d), s.count);
  });

  m.def("add1", [](py::handle x, float v) { withScalar<zebsbAdd1>(x, v, "add_"); });
  m.def("sub1", [](py::handle x, float v) { withScalar<zebsbSub1>(x, v, "sub_"); });
  m.def("mpy1", [](py::handle x, float v) { withScalar<zebsbMpy1>(x, v, "mul_"); });
  m.def("sub2", [](py::handle x, py::handle y) {
    withVector(x, y, Kind::Real, "sub_", [](void* s, void* d, int32_t n) {
      zebsbSub2(static_cast<const float*>(s), static_cast<float*>(d), n);
    });
  });
  m.def("mpy2", [](py::handle x, py::handle y) {
    withVector(x, y, Kind::Real, "mul_", [](void* s, void* d, int32_t n) {
      zebsbMpy2(static_cast<const float*>(s), static_cast<float*>(d), n);
    });
  });
  m.def("cmpy2", [](py::handle x, py::handle y) {
    withVector(x, y, Kind::Complex, "mul_", [](void* s, void* d, int32_t n) {
      zebcbMpy2(static_cast<const FloatComplex*>(s), static_cast<FloatComplex*>(d), n);
    });
  });
  // Single numbers involve no array to check and too little work to be worth releasing the lock.
  m.def("cadd", [](std::complex<float> a, std::complex<float> b) { return value(zebcAdd(cell(a), cell(b))); });
  m.def("cmul", [](std::complex<float> a, std::complex<float> b) { return value(zebcMpy(cell(a), cell(b))); });

  m.def("magnitude", [](py::handle x) {
    Vector s = vectorArgument(x, Kind::Complex, "magnitude: x", false);
    // The result takes the shape of x rather than a flat s.count, so a 2 by 3 input gives 2 by 3
    // magnitudes.
    py::array_t<float> mag(std::vector<py::ssize_t>(s.array.shape(), s.array.shape() + s.array.ndim()));
    float* out = mag.mutable_data();
    {
      py::gil_scoped_release unlocked;
      zebcbMag(as<const FloatComplex>(s), out, s.count);
    }
    return mag;
  });
  m.def("log10", [](py::handle x) { unary<zebsbLg1>(x, "log10"); });
  m.def("exp", [](py::handle x) { unary<zebsbExp1>(x, "exp"); });

  m.def("threshold_real", [](py::handle x, float thresh, bool ceiling) {
    Vector v = vectorArgument(x, Kind::Real, "threshold: x", true);
    py::gil_scoped_release unlocked;
    zebsbThresh1(as<float>(v), v.count, thresh, ceiling ? THRESH_GT : THRESH_LT);
  });
  // Because thresh is an int16_t, pybind11 rejects a value such as 40000 with a TypeError instead
  // of wrapping it.
  m.def("threshold_int16", [](py::handle x, int16_t thresh, bool ceiling) {
    Vector v = vectorArgument(x, Kind::Int16, "threshold: x", true);
    py::gil_scoped_release unlocked;
    zebwbThresh1(as<int16_t>(v), v.count, thresh, ceiling ? THRESH_GT : THRESH_LT);
  });
  m.def("max", [](py::handle x) {
    Vector v = vectorArgument(x, Kind::Real, "max: x", false);
    // The return value is a plain float; pybind11 turns it into a Python object only after the
    // guard has taken the lock back.
    py::gil_scoped_release unlocked;
    return zebsMax(as<const float>(v), v.count);
  });
  m.def("min", [](py::handle x) {
    Vector v = vectorArgument(x, Kind::Real, "min: x", false);
    py::gil_scoped_release unlocked;
    return zebsMin(as<const float>(v), v.count);
  });
  // extrema_rows(x, largest): zebsMax or zebsMin of every row of the
  // C-contiguous 2-D float32 x, as a float32 array of one value per row.
  m.def("extrema_rows", [](py::handle x, bool largest) {
    py::array rows = typedArray(x, Kind::Real, largest ? "max: x" : "min: x");
    if (rows.ndim() != 2 || !(rows.flags() & kCContiguous))
      valueError("extrema_rows: x must be a C-contiguous 2-D array");
    const py::ssize_t count = rows.shape(0), length = rows.shape(1);
    // Only the length of one row has to fit the library's 32-bit count; the whole array may hold
    // more elements. Empty rows are refused, as they have no extremum, but zero rows pass and give
    // an empty result.
    if (length < 1 || length > kMaxCount) valueError("extrema_rows: rows of 1 to 2^31 - 1 elements");
    py::array_t<float> result(count);
    float* out = result.mutable_data();
    const auto* in = static_cast<const float*>(rows.data());
    {
      py::gil_scoped_release unlocked;
      // The narrowing relies on the check above. Row offsets use length, not n, so that r * length
      // is computed in py::ssize_t.
      const auto n = static_cast<int32_t>(length);
      for (py::ssize_t r = 0; r < count; ++r)
        out[r] = largest ? zebsMax(in + r * length, n) : zebsMin(in + r * length, n);
    }
    return result;
  }, py::arg("x"), py::arg("largest").noconvert());
  m.def("float_to_int", [](py::handle x, int bits, int rounding, bool isSigned, bool saturate) {
    // The caller's rounding code indexes this table, so the order is part of the interface: 0
    // nearest, 1 towards zero, 2 down, 3 up.
    static const int32_t roundings[] = {CVRT_ROUND_NEAREST, CVRT_ROUND_ZERO, CVRT_ROUND_DOWN, CVRT_ROUND_UP};
    if (bits != 8 && bits != 16 && bits != 32)
      valueError("float_to_int: bits must be 8, 16 or 32, not " + std::to_string(bits));
    if (rounding < 0 || rounding > 3) valueError("float_to_int: no rounding mode " + std::to_string(rounding));
    Vector s = vectorArgument(x, Kind::Real, "float_to_int: x", false);
    // Builds a NumPy type name from the width in bytes: 16 signed bits give "i2", 8 unsigned bits
    // "u1".
    const py::dtype type(std::string(isSigned ? "i" : "u") + std::to_string(bits / 8));
    py::array dst(type, std::vector<py::ssize_t>(s.array.shape(), s.array.shape() + s.array.ndim()));
    // Signedness here must agree with the dtype above, since the library gets only an untyped
    // target, the width and these flags. Signed and non-saturating output are the cases that add
    // no flag.
    const int32_t flags = roundings[rounding] | (isSigned ? 0 : CVRT_UNSIGNED) | (saturate ? CVRT_SATURATE : 0);
    void* target = dst.mutable_data();
    {
      py::gil_scoped_release unlocked;
      zebsbFloatToInt(as<const float>(s), target, s.count, bits, flags);
    }
    return dst;
  });
}

}  // namespace halvozeb
