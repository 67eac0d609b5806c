"""numpy bindings of HalvoZEB, single-precision signal processing for x86.

The compiled extension halvozeb._core calls the library; batched calls (the
rows of an N-D array) loop in C++ with the interpreter's lock released.

The library ends the process (exit code 1) when an export is called with an
invalid argument, and its default error handler cannot be replaced. So every
function here checks what the export would check (counts, null pointers,
flag values) and more (dtypes, layouts, lengths, overlaps) before calling,
and raises TypeError or ValueError instead.

One dtype rule holds for every function: arrays are float32 or complex64
(int16 for the integer threshold), and a float32 array is taken as complex
where a function computes on complex data. Any other dtype (float64,
complex128, integers, lists of Python floats) raises TypeError unless the
function is called with convert=True, which converts within its kind (never
complex to real). Scalar arguments are rounded to float32.

Functions ending in an underscore work in place on their first argument and
return it; the same names without the underscore leave the input alone and
return a new array. An in-place argument must be a writable array whose
elements do not alias one another (a view whose rows overlap, a zero
stride); any layout is taken.

Element-wise functions follow numpy: two arrays must have one shape or
broadcast to one by numpy's rules; empty arrays give empty results and 0-d
arrays numpy scalars, without a library call.

The transforms fft, fft_, rfft and irfft take the array alone as a
positional argument (numpy's second positional argument is a length, this
module's was an axis); halvozeb.numpy_fft has numpy.fft's signatures.

max and min are module attributes (halvozeb.max) but not exported by
"from halvozeb import *", which would replace the built-ins.
"""

import numbers
import operator
from collections import namedtuple

import numpy as np

from . import _core

__version__ = "4.5.0"

__all__ = [
    "FFT_FORWARD", "FFT_INVERSE", "FFT_INIT", "FFT_RELEASE", "FFT_NO_SCALE", "FFT_NATURAL_ORDER",
    "FFT_IN_BITREV", "FFT_OUT_BITREV", "CVRT_ROUND_NEAREST", "CVRT_ROUND_ZERO", "CVRT_ROUND_DOWN",
    "CVRT_ROUND_UP", "CVRT_UNSIGNED", "CVRT_SATURATE", "CVRT_REPORT_OVERFLOW", "THRESH_LT", "THRESH_GT",
    "Version", "version", "empty", "fill", "zero", "copy", "add", "add_", "sub", "sub_", "mul", "mul_",
    "cadd", "cmul", "fft", "fft_", "rfft", "irfft", "fft_init", "fft_release", "magnitude", "hann_window",
    "hann_", "get_window", "windows", "log10", "log10_", "exp", "exp_", "threshold", "threshold_", "float_to_int",
]

FFT_FORWARD, FFT_INVERSE, FFT_INIT, FFT_RELEASE = 1, 2, 4, 8
FFT_NO_SCALE, FFT_NATURAL_ORDER, FFT_IN_BITREV, FFT_OUT_BITREV = 16, 32, 64, 128
CVRT_ROUND_NEAREST, CVRT_ROUND_ZERO, CVRT_ROUND_DOWN, CVRT_ROUND_UP = 0x80, 0x100, 0x200, 0x400
CVRT_UNSIGNED, CVRT_SATURATE, CVRT_REPORT_OVERFLOW = 0x800, 0x1000, 0x2000
THRESH_LT, THRESH_GT = 0, 1

_INT32_MAX = 2**31 - 1
_FLOAT32 = np.dtype(np.float32)
_COMPLEX64 = np.dtype(np.complex64)
_INT16 = np.dtype(np.int16)
_ROUNDINGS = ("nearest", "zero", "down", "up")

# The windows zeb-spectrum analyses with, one row each of the analysis core's
# window table: get_window(name, n, sym=True) gives scipy.signal.get_window's
# float64 coefficients ("kaiser:8.6" carries its parameter), and
# windows() lists each row's name, parameter range, gains and main lobe.
get_window = _core.get_window
windows = _core.windows

Version = namedtuple("Version", "major minor build library_name version_text internal_version_text "
                                "build_date_text calling_convention_text")


# ---- Arguments ------------------------------------------------------------------

def _input(x, name, kinds, convert):
    """x as an array under the dtype rule. kinds: "f" for float32, "c" for
    complex64 (which takes float32 as well), "fc" for either, "fi" for
    float32 or int16."""
    _flag(convert, name.split(":")[0], "convert")
    array = x if isinstance(x, np.ndarray) else np.asarray(x)
    dtype = array.dtype
    if dtype == _FLOAT32 or (dtype == _COMPLEX64 and "c" in kinds) or (dtype == _INT16 and "i" in kinds):
        return array
    wanted = {"f": "float32", "c": "complex64 (or float32)", "fc": "float32 or complex64",
              "fi": "float32 or int16"}[kinds]
    if not convert:
        raise TypeError("%s has dtype %s, not %s; pass convert=True to compute it in single precision"
                        % (name, dtype, wanted))
    if dtype.kind in "biuf":
        return array.astype(_FLOAT32)
    if dtype.kind == "c" and "c" in kinds:
        return array.astype(_COMPLEX64)
    raise TypeError("%s of dtype %s cannot be converted to %s" % (name, dtype, wanted))


def _inplace(x, name):
    """The in-place forms write into the caller's array, so it must be one:
    writable, and with elements that do not alias one another (a transform
    of overlapping rows, or a sum over a zero stride, would read elements
    it has already written)."""
    if not isinstance(x, np.ndarray):
        raise TypeError("%s must be a numpy array, not %s" % (name, type(x).__name__))
    if x.size > _INT32_MAX:
        raise ValueError("%s has %d elements, more than a signed 32-bit count holds" % (name, x.size))
    if not x.flags.writeable:
        raise ValueError("%s is read-only" % name)
    if not _elements_apart(x):
        raise ValueError("%s has elements that alias one another (overlapping rows or a zero stride); "
                         "pass a copy" % name)
    return x


_EXACT_ALIAS_CHECK = 1 << 24


def _elements_apart(x):
    """Whether no two elements of x share a byte."""
    if x.size <= 1 or x.flags.c_contiguous or x.flags.f_contiguous:
        return True
    axes = sorted((abs(stride), n) for stride, n in zip(x.strides, x.shape) if n > 1)
    if axes[0][0] == 0:
        return False
    # Sorted by stride, each axis steps past everything the smaller ones span.
    reach = 0
    for stride, n in axes:
        if stride < reach + x.itemsize:
            break
        reach += stride * (n - 1)
    else:
        return True
    if sum(stride * (n - 1) for stride, n in axes) + x.itemsize < x.size * x.itemsize:
        return False  # too little memory for that many elements
    if x.size > _EXACT_ALIAS_CHECK:
        raise ValueError("the elements of an array of %d elements with strides %s cannot be told apart cheaply; "
                         "pass a copy" % (x.size, x.strides))
    offsets = np.zeros((), np.int64)
    for stride, n in axes:
        offsets = np.add.outer(offsets, np.arange(n, dtype=np.int64) * stride)
    offsets = np.sort(offsets, axis=None)
    return bool(np.all(np.diff(offsets) >= x.itemsize))


def _in_place(x, call, operand=None):
    """call(flat) or call(flat, operand) on x's elements in one library call,
    where flat is x's memory as a C-contiguous array: x itself, its
    transpose when it is Fortran-ordered, or a contiguous copy written back
    into x after. operand (an array broadcast to x's shape) is laid out the
    same way. Empty x is left alone; x is returned."""
    if x.size == 0:
        return x
    if operand is not None:
        operand = np.broadcast_to(operand, x.shape)
    copied = False
    if x.flags.c_contiguous:
        flat = x.reshape(-1)
        if operand is not None:
            operand = np.ascontiguousarray(operand).reshape(-1)
    elif x.flags.f_contiguous:
        flat = x.T.reshape(-1)
        if operand is not None:
            operand = np.ascontiguousarray(operand.T).reshape(-1)
    else:
        flat, copied = np.ascontiguousarray(x).reshape(-1), True
        if operand is not None:
            operand = np.ascontiguousarray(operand).reshape(-1)
    if operand is None:
        call(flat)
    else:
        call(flat, operand)
    if copied:
        x[...] = flat.reshape(x.shape)
    return x


def _broadcast(shape, operand, function):
    """The shape x op operand gives, by numpy's rules; ValueError otherwise."""
    try:
        return np.broadcast_shapes(shape, operand.shape)
    except ValueError:
        raise ValueError("%s: shapes %s and %s do not broadcast together" % (function, shape, operand.shape)) \
            from None


def _into_shape(x, operand, function):
    """operand broadcast to in-place x's shape; ValueError where numpy's x op= operand would fail."""
    if _broadcast(x.shape, operand, function) != x.shape:
        raise ValueError("%s: an operand of shape %s does not broadcast to x's shape %s"
                         % (function, operand.shape, x.shape))
    return operand


def _result(array):
    """A new result as numpy returns it: a scalar for 0-d."""
    return array[()] if array.ndim == 0 else array


def _positional(function, rest, keywords):
    if rest:
        raise TypeError("%s takes the array as its only positional argument; pass %s by keyword (numpy.fft's "
                        "second positional argument is a length: halvozeb.numpy_fft.%s has numpy's signature)"
                        % (function, keywords, function.rstrip("_")))


def _contiguous(array):
    """A read-only argument in one block; the count is checked before a copy."""
    if array.size > _INT32_MAX:
        raise ValueError("the array has %d elements, more than a signed 32-bit count holds" % array.size)
    return array if array.flags.c_contiguous else np.ascontiguousarray(array)


def _flag(value, function, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError("%s: %s must be True or False, not %r" % (function, name, value))
    return bool(value)


def _axis(axis, ndim, function):
    if isinstance(axis, (bool, np.bool_)):
        raise TypeError("%s: axis must be an integer, not %r" % (function, axis))
    try:
        axis = operator.index(axis)
    except TypeError:
        raise TypeError("%s: axis must be an integer, not %r" % (function, axis)) from None
    if ndim == 0:
        raise ValueError("%s: x must have at least one dimension" % function)
    if not -ndim <= axis < ndim:
        raise np.AxisError(axis, ndim, function)
    return axis % ndim


def _float32(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (numbers.Real, np.floating, np.integer)):
        raise TypeError("%s must be a real number, not %s" % (name, type(value).__name__))
    return float(np.float32(value))


def _complex64(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Number):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    return complex(np.complex64(value))


def _count(n, name):
    if isinstance(n, (bool, np.bool_)) or not isinstance(n, (int, np.integer)):
        raise TypeError("%s must be an integer, not %r" % (name, n))
    return int(n)


# ---- Memory and version ----------------------------------------------------------

def version():
    """The version record of the tier the library bound at load."""
    return Version(*_core.version())


def empty(n, dtype=np.float32):
    """An uninitialised array of n float32 or complex64 elements in a block of
    zebsMalloc or zebcMalloc (32-byte aligned), released with zebFree when the
    array goes. n from 0 to (2^31 - 37) / 4 (float32) or / 8 (complex64)."""
    dtype = np.dtype(dtype)
    if dtype not in (_FLOAT32, _COMPLEX64):
        raise TypeError("empty: dtype must be float32 or complex64, not %s" % dtype)
    return _core.malloc(_count(n, "empty: n"), dtype == _COMPLEX64)


# ---- Fill, zero, copy --------------------------------------------------------------

def fill(dst, value):
    """dst[...] = value in place (zebsbSet for float32, zebcbSet for complex64)."""
    _inplace(dst, "fill: dst")
    if dst.dtype == _COMPLEX64:
        z = _complex64(value, "fill: value")
        return _in_place(dst, lambda flat: _core.fill_complex(flat, z.real, z.imag))
    if dst.dtype == _FLOAT32:
        v = _float32(value, "fill: value")
        return _in_place(dst, lambda flat: _core.fill_real(flat, v))
    raise TypeError("fill: dst must have dtype float32 or complex64, not %s" % dst.dtype)


def zero(dst):
    """dst[...] = +0 in place (zebcbZero; complex64 only)."""
    _inplace(dst, "zero: dst")
    if dst.dtype != _COMPLEX64:
        raise TypeError("zero: dst must have dtype complex64, not %s" % dst.dtype)
    return _in_place(dst, _core.zero)


def copy(src, dst=None, *, convert=False):
    """dst[...] = src, bit for bit (zebsbCopy / zebcbCopy); a new array when
    dst is not given. src must have dst's shape or broadcast to it, as with
    numpy.copyto; dst may have any layout and may be src itself, not an
    array overlapping it otherwise."""
    source = _input(src, "copy: src", "fc", convert)
    if source.size > _INT32_MAX:
        raise ValueError("copy: src has %d elements, more than a signed 32-bit count holds" % source.size)
    if dst is None:
        dst = np.empty(source.shape, source.dtype)
    _inplace(dst, "copy: dst")
    complex_ = source.dtype == _COMPLEX64
    return _in_place(dst, lambda flat, operand: _core.copy(operand, flat, complex_),
                     _into_shape(dst, source, "copy"))


# ---- Arithmetic -----------------------------------------------------------------------

def _is_vector(operand):
    # A 0-d array is an array too: it broadcasts like one.
    return isinstance(operand, np.ndarray)


def _real(x, function):
    if x.dtype != _FLOAT32:
        raise TypeError("%s: x must have dtype float32, not %s" % (function, x.dtype))
    return x


def add_(x, value):
    """x += value in place (zebsbAdd1); float32."""
    _real(_inplace(x, "add_: x"), "add_")
    v = _float32(value, "add_: value")
    return _in_place(x, lambda flat: _core.add1(flat, v))


def sub_(x, operand):
    """x -= operand in place: a scalar (zebsbSub1) or a float32 array that
    broadcasts to x's shape (zebsbSub2)."""
    _real(_inplace(x, "sub_: x"), "sub_")
    if _is_vector(operand):
        return _in_place(x, _core.sub2, _into_shape(x, operand, "sub_"))
    v = _float32(operand, "sub_: operand")
    return _in_place(x, lambda flat: _core.sub1(flat, v))


def mul_(x, operand):
    """x *= operand in place: a scalar (zebsbMpy1) or a float32 array
    (zebsbMpy2) for float32 x; a complex64 array (zebcbMpy2) for complex64
    x. An array operand must broadcast to x's shape."""
    _inplace(x, "mul_: x")
    if x.dtype == _COMPLEX64:
        if not _is_vector(operand):
            raise TypeError("mul_: a complex vector takes a complex64 vector operand")
        return _in_place(x, _core.cmpy2, _into_shape(x, operand, "mul_"))
    _real(x, "mul_")
    if _is_vector(operand):
        return _in_place(x, _core.mpy2, _into_shape(x, operand, "mul_"))
    v = _float32(operand, "mul_: operand")
    return _in_place(x, lambda flat: _core.mpy1(flat, v))


def _operand(operand, name, kinds, convert):
    return _input(operand, name, kinds, convert) if _is_vector(operand) else operand


def _new_result(source, operand, function):
    """A C-ordered copy of source, broadcast to the shape it makes with an
    array operand by numpy's rules."""
    shape = _broadcast(source.shape, operand, function) if _is_vector(operand) else source.shape
    result = np.empty(shape, source.dtype)
    result[...] = source
    return result


def add(x, value, *, convert=False):
    """x + value as a new float32 array (zebsbAdd1)."""
    return _result(add_(np.array(_input(x, "add: x", "f", convert), order="C"), value))


def sub(x, operand, *, convert=False):
    """x - operand as a new float32 array (zebsbSub1 / zebsbSub2); the
    shapes broadcast by numpy's rules."""
    source = _input(x, "sub: x", "f", convert)
    operand = _operand(operand, "sub: operand", "f", convert)
    return _result(sub_(_new_result(source, operand, "sub"), operand))


def mul(x, operand, *, convert=False):
    """x * operand as a new array (zebsbMpy1 / zebsbMpy2 / zebcbMpy2); the
    shapes broadcast by numpy's rules."""
    source = _input(x, "mul: x", "fc", convert)
    operand = _operand(operand, "mul: operand", "c" if source.dtype == _COMPLEX64 else "f", convert)
    return _result(mul_(_new_result(source, operand, "mul"), operand))


def cadd(a, b):
    """a + b of two complex scalars in single precision (zebcAdd)."""
    return complex(_core.cadd(_complex64(a, "cadd: a"), _complex64(b, "cadd: b")))


def cmul(a, b):
    """a * b of two complex scalars, each part rounded once (zebcMpy)."""
    return complex(_core.cmul(_complex64(a, "cmul: a"), _complex64(b, "cmul: b")))


# ---- FFT ----------------------------------------------------------------------------

def _fft_flags(function, inverse, scale, in_bitrev, out_bitrev):
    return (_flag(inverse, function, "inverse"), _flag(scale, function, "scale"),
            _flag(in_bitrev, function, "in_bitrev"), _flag(out_bitrev, function, "out_bitrev"))


def fft(x, *positional, axis=-1, inverse=False, scale=True, in_bitrev=False, out_bitrev=False, convert=False):
    """The FFT of x along axis as a new complex64 array (zebcFft per row):
    forward, or inverse scaled by 1/n unless scale=False; in_bitrev: the
    input is in bit-reversed order; out_bitrev: the output is left so. The
    length along axis must be a power of two from 1 to 2^30. The tables of
    the length stay cached in the calling thread (fft_release).

    The one report no check here can prevent: when the tables cannot be
    allocated the library reports "No working Twd memory" and the process
    ends, so very long transforms need the memory for their tables."""
    _positional("fft", positional, "axis=, inverse=, scale=")
    flags = _fft_flags("fft", inverse, scale, in_bitrev, out_bitrev)
    source = _input(x, "fft: x", "c", convert)
    axis = _axis(axis, source.ndim, "fft")
    _core.order_of(source.shape[axis], "fft")
    moved = np.moveaxis(source, axis, -1)
    result = np.empty(moved.shape, _COMPLEX64)
    result[...] = moved
    _core.fft_rows(result, *flags)
    return np.moveaxis(result, -1, axis)


def fft_(x, *positional, axis=-1, inverse=False, scale=True, in_bitrev=False, out_bitrev=False):
    """The FFT of complex64 x along axis in place; see fft. x may have any
    strides, but no two of its elements may share memory."""
    _positional("fft_", positional, "axis=, inverse=, scale=")
    flags = _fft_flags("fft_", inverse, scale, in_bitrev, out_bitrev)
    _inplace(x, "fft: x")
    axis = _axis(axis, x.ndim, "fft")
    _core.fft_rows(np.moveaxis(x, axis, -1), *flags)
    return x


def rfft(x, *positional, axis=-1, convert=False):
    """The n/2 + 1 bins (0 to the Nyquist bin) of the FFT of real x along
    axis, as a new complex64 array: the n real samples go through the
    complex transform of n/2 points and the split of its spectrum. n is a
    power of two from 1 to 2^30."""
    _positional("rfft", positional, "axis=")
    source = _input(x, "rfft: x", "f", convert)
    axis = _axis(axis, source.ndim, "rfft")
    return np.moveaxis(_core.rfft_rows(np.moveaxis(source, axis, -1)), -1, axis)


def irfft(x, *positional, n=None, axis=-1, scale=True, convert=False):
    """The n real samples whose rfft is x along axis, as a new float32 array;
    n defaults to 2 (m - 1) for m bins and must be a power of two with
    n // 2 + 1 == m. scale=False leaves out the 1/n (n times the signal).
    The imaginary parts of the first and the Nyquist bin are ignored."""
    _positional("irfft", positional, "n=, axis=, scale=")
    scale = _flag(scale, "irfft", "scale")
    source = _input(x, "irfft: x", "c", convert)
    axis = _axis(axis, source.ndim, "irfft")
    bins = source.shape[axis]
    n = 2 * (bins - 1) if n is None else _count(n, "irfft: n")
    _core.order_of(n, "irfft")
    if source.dtype != _COMPLEX64:
        source = source.astype(_COMPLEX64)
    return np.moveaxis(_core.irfft_rows(np.moveaxis(source, axis, -1), n, scale), -1, axis)


def _order(order, function):
    order = _count(order, function + ": order")
    if not 0 <= order <= 30:
        raise ValueError("%s: order %d is outside 0..30" % (function, order))
    return order


def fft_init(order, out_bitrev=False):
    """Builds and caches the calling thread's tables of 2^order points."""
    _core.fft_init(_order(order, "fft_init"), _flag(out_bitrev, "fft_init", "out_bitrev"))


def fft_release(order, out_bitrev=False):
    """Releases the calling thread's cached tables of 2^order points (tier 0
    keeps separate tables for out_bitrev transforms, released with
    out_bitrev=True)."""
    _core.fft_release(_order(order, "fft_release"), _flag(out_bitrev, "fft_release", "out_bitrev"))


# ---- Spectrum helpers ---------------------------------------------------------------

def magnitude(x, *, convert=False):
    """|x| as a new float32 array of x's shape (zebcbMag). The library's
    own rule for special values: a NaN part gives NaN even beside an
    infinite one (magnitude(inf + nan j) is nan, where numpy.abs gives inf);
    an infinite part without NaN gives inf; |x| of 2^64 or more may come out
    inf where the library squares in single precision."""
    source = _input(x, "magnitude: x", "c", convert)
    if source.dtype != _COMPLEX64:
        source = source.astype(_COMPLEX64)
    if source.size == 0:
        return np.empty(source.shape, _FLOAT32)
    source = _contiguous(source)
    return _result(_core.magnitude(source.reshape(-1)).reshape(source.shape))


def hann_window(n):
    """The symmetric Hann window 0.5 - 0.5 cos(2 pi k / (n - 1)) of n > 2
    points as a float32 array, the library's own weights (zebcWinHann)."""
    n = _count(n, "hann_window: n")
    if not 3 <= n <= _INT32_MAX:
        raise ValueError("hann_window: %d points; the window needs 3 to 2^31 - 1" % n)
    ones = np.ones(n, _COMPLEX64)
    _core.hann_rows(ones)
    return ones.real.copy()


def hann_(x, axis=-1):
    """Multiplies complex64 x in place, along axis, by the Hann window of its
    length there (zebcWinHann per row); the length must exceed 2."""
    _inplace(x, "hann: x")
    if x.dtype != _COMPLEX64:
        raise TypeError("hann: x must have dtype complex64, not %s" % x.dtype)
    _core.hann_rows(np.moveaxis(x, _axis(axis, x.ndim, "hann"), -1))
    return x


# ---- Elementary functions -----------------------------------------------------------

_LOG10_VALUES = """
    Special values: negative numbers give NaN, +0 gives -inf, +inf stays
    +inf, a NaN stays NaN. The library's own rules stand where they differ
    from numpy's: -0 gives NaN or -inf (numpy: -inf), depending on the
    tier, the length and where in the vector it stands (the library's
    four-element loop and its per-element steps for short vectors and the
    last elements treat it apart); on tier 0 (processors without SSE) a
    positive subnormal taken by the per-element steps gives -inf."""

_EXP_VALUES = """
    The library's own limits stand: on the SSE tiers (the usual ones) e^x is
    +inf from x = 87.0999985 up (numpy: finite up to about 88.72) and +0
    from x = -87.3365021 down, and a NaN gives +inf when its sign bit is
    clear and +0 when it is set (numpy: NaN); tier 0 (processors without
    SSE) computes up to float overflow and gives +0 for every NaN."""


def log10_(x):
    """log10 of float32 x in place (zebsbLg1), of any shape and layout."""
    _real(_inplace(x, "log10: x"), "log10")
    return _in_place(x, _core.log10)


def exp_(x):
    """e^x of float32 x in place (zebsbExp1), of any shape and layout."""
    _real(_inplace(x, "exp: x"), "exp")
    return _in_place(x, _core.exp)


def log10(x, *, convert=False):
    """log10 of x as a new float32 array (a numpy scalar for 0-d x)."""
    return _result(log10_(np.array(_input(x, "log10: x", "f", convert), order="C")))


def exp(x, *, convert=False):
    """e^x as a new float32 array (a numpy scalar for 0-d x)."""
    return _result(exp_(np.array(_input(x, "exp: x", "f", convert), order="C")))


log10_.__doc__ += _LOG10_VALUES
log10.__doc__ += _LOG10_VALUES
exp_.__doc__ += _EXP_VALUES
exp.__doc__ += _EXP_VALUES


# ---- Thresholds and extrema ---------------------------------------------------------

def _ceiling(relop):
    if not isinstance(relop, (bool, np.bool_)):
        if relop in ("lt", THRESH_LT):
            return False
        if relop in ("gt", THRESH_GT):
            return True
    raise ValueError("threshold: relop must be 'lt' (a floor) or 'gt' (a ceiling), not %r" % (relop,))


def threshold_(x, thresh, relop="lt"):
    """Clamps x in place: 'lt' raises elements below thresh to it, 'gt'
    lowers elements above it (zebsbThresh1 for float32, zebwbThresh1 for
    int16, whose threshold is an integer in -32768..32767)."""
    _inplace(x, "threshold: x")
    ceiling = _ceiling(relop)
    if x.dtype not in (_FLOAT32, _INT16):
        raise TypeError("threshold: x must have dtype float32 or int16, not %s" % x.dtype)
    if x.dtype == _INT16:
        if isinstance(thresh, (bool, np.bool_)) or not isinstance(thresh, (int, np.integer)):
            raise TypeError("threshold: an int16 array takes an integer threshold")
        if not -32768 <= thresh <= 32767:
            raise ValueError("threshold: %d is outside the int16 range" % thresh)
        t = int(thresh)
        return _in_place(x, lambda flat: _core.threshold_int16(flat, t, ceiling))
    t = _float32(thresh, "threshold: thresh")
    return _in_place(x, lambda flat: _core.threshold_real(flat, t, ceiling))


def threshold(x, thresh, relop="lt", *, convert=False):
    """x clamped against thresh as a new array; see threshold_."""
    return _result(threshold_(np.array(_input(x, "threshold: x", "fi", convert), order="C"), thresh, relop))


def _extremum(x, axis, keepdims, largest, function):
    """The largest or smallest elements of x along axis (None: all axes; an
    integer or a tuple of them), one library call per reduced row."""
    keepdims = _flag(keepdims, function, "keepdims")
    if axis is None:
        axes = tuple(range(x.ndim))
    else:
        if x.ndim == 0:
            raise np.AxisError("%s: axis %r is out of bounds for a 0-d array" % (function, axis))
        axes = tuple(_axis(a, x.ndim, function) for a in (axis if isinstance(axis, tuple) else (axis,)))
        if len(set(axes)) != len(axes):
            raise ValueError("%s: axis %s repeats an axis" % (function, axis))
    kept = tuple(a for a in range(x.ndim) if a not in axes)
    length = int(np.prod([x.shape[a] for a in axes], dtype=np.int64))
    if length == 0:
        raise ValueError("%s: zero-size array to reduction operation %s which has no identity"
                         % (function, "maximum" if largest else "minimum"))
    if length > _INT32_MAX:
        raise ValueError("%s: the reduced rows have %d elements, more than a signed 32-bit count holds"
                         % (function, length))
    shape = tuple(x.shape[a] for a in kept)
    rows = int(np.prod(shape, dtype=np.int64))
    if rows == 0:
        result = np.empty(shape, _FLOAT32)
    elif not kept:
        value = (_core.max if largest else _core.min)(_contiguous(x).reshape(-1))
        result = np.array(value, _FLOAT32)
    else:
        moved = np.ascontiguousarray(np.transpose(x, kept + axes)).reshape(rows, length)
        result = _core.extrema_rows(moved, largest).reshape(shape)
    if keepdims:
        result = result.reshape(tuple(1 if a in axes else x.shape[a] for a in range(x.ndim)))
    return _result(result)


_NAN_ORDER = """
    NaNs follow the library's order, not numpy's (numpy returns NaN for any
    NaN): tier 0 (no SSE) starts from the first element and %s; the SSE
    tiers keep four running values, each taking the next element when
    either is NaN, so the answer depends on where a NaN stands
    (max([nan, 1, 3]) is 3, max([1, 3, nan]) nan). Pass data without NaNs,
    or use numpy.nanmax/nanmin, where that matters. -0 and +0 compare
    equal; either may come back."""


def max(x, axis=None, *, keepdims=False, convert=False):  # noqa: A001 - the library's operation names
    """The largest element of float32 x (zebsMax), as a numpy float32, or
    along axis (an integer or a tuple of them) as an array, the reduced
    axes kept with length 1 when keepdims=True. An empty reduction raises
    ValueError, as numpy's does.
    """
    return _extremum(_input(x, "max: x", "f", convert), axis, keepdims, True, "max")


def min(x, axis=None, *, keepdims=False, convert=False):  # noqa: A001
    """The smallest element of float32 x (zebsMin), as a numpy float32, or
    along axis (an integer or a tuple of them) as an array, the reduced
    axes kept with length 1 when keepdims=True. An empty reduction raises
    ValueError, as numpy's does.
    """
    return _extremum(_input(x, "min: x", "f", convert), axis, keepdims, False, "min")


max.__doc__ += _NAN_ORDER % ("takes each element larger than the one\n"
                             "    kept, so a NaN is never taken unless it stands first")
min.__doc__ += _NAN_ORDER % ("takes each element unless it is larger\n"
                             "    than or equal to the one kept, so a NaN is taken, and replaced by the\n"
                             "    element after it")


# ---- Float-to-integer conversion ----------------------------------------------------

_RANGES = {(8, True): np.int8, (8, False): np.uint8, (16, True): np.int16, (16, False): np.uint16,
           (32, True): np.int32, (32, False): np.uint32}
_ROUNDERS = {"nearest": np.rint, "zero": np.trunc, "down": np.floor, "up": np.ceil}


def float_to_int(x, bits, rounding="nearest", signed=True, saturate=False, report_overflow=False, *,
                 convert=False):
    """float32 x converted to a new array of bits-bit integers (8, 16, 32;
    int or uint by signed) under the rounding 'nearest' (ties to even),
    'zero', 'down' or 'up' (zebsbFloatToInt). Out-of-range elements get the
    nearer limit with saturate=True and an undefined value otherwise.

    report_overflow=True raises ValueError, before converting anything, when
    an element (or a NaN) lies outside the range after rounding: the library's
    own report would end the process, so the flag is never passed to it."""
    source = _contiguous(_input(x, "float_to_int: x", "f", convert))
    if isinstance(bits, (bool, np.bool_)) or bits not in (8, 16, 32):
        raise ValueError("float_to_int: bits must be 8, 16 or 32, not %r" % (bits,))
    if not isinstance(rounding, str) or rounding not in _ROUNDINGS:
        raise ValueError("float_to_int: rounding must be one of %s, not %r" % (", ".join(_ROUNDINGS), rounding))
    signed = _flag(signed, "float_to_int", "signed")
    saturate = _flag(saturate, "float_to_int", "saturate")
    if _flag(report_overflow, "float_to_int", "report_overflow"):
        rounded = _ROUNDERS[rounding](source.astype(np.float64))
        limits = np.iinfo(_RANGES[(int(bits), signed)])
        outside = ~((rounded >= limits.min) & (rounded <= limits.max))
        if outside.any():
            index = np.unravel_index(int(np.argmax(outside)), source.shape)
            raise ValueError("float_to_int: x[%s] = %r lies outside %s after rounding %s"
                             % (", ".join(map(str, index)), float(source[index]), np.dtype(limits.dtype).name,
                                rounding))
    if source.size == 0:
        return np.empty(source.shape, _RANGES[(int(bits), signed)])
    converted = _core.float_to_int(source.reshape(-1), int(bits), _ROUNDINGS.index(rounding), signed, saturate)
    return converted.reshape(source.shape)
