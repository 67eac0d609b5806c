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
return a new array.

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
    "hann_", "log10", "log10_", "exp", "exp_", "threshold", "threshold_", "float_to_int",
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
    """The in-place forms write into the caller's array, so it must be one."""
    if not isinstance(x, np.ndarray):
        raise TypeError("%s must be a numpy array, not %s" % (name, type(x).__name__))
    return x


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
        _core.fill_complex(dst, z.real, z.imag)
    elif dst.dtype == _FLOAT32:
        _core.fill_real(dst, _float32(value, "fill: value"))
    else:
        raise TypeError("fill: dst must have dtype float32 or complex64, not %s" % dst.dtype)
    return dst


def zero(dst):
    """dst[...] = +0 in place (zebcbZero; complex64 only)."""
    _core.zero(_inplace(dst, "zero: dst"))
    return dst


def copy(src, dst=None, *, convert=False):
    """dst[...] = src, bit for bit (zebsbCopy / zebcbCopy); a new array when
    dst is not given. dst may be src itself, not an array overlapping it
    otherwise."""
    source = _contiguous(_input(src, "copy: src", "fc", convert))
    if dst is None:
        dst = np.empty(source.shape, source.dtype)
    _core.copy(source, _inplace(dst, "copy: dst"), source.dtype == _COMPLEX64)
    return dst


# ---- Arithmetic -----------------------------------------------------------------------

def _is_vector(operand):
    return isinstance(operand, np.ndarray) and operand.ndim > 0


def add_(x, value):
    """x += value in place (zebsbAdd1); float32."""
    _core.add1(_inplace(x, "add_: x"), _float32(value, "add_: value"))
    return x


def sub_(x, operand):
    """x -= operand in place: a scalar (zebsbSub1) or a float32 array of x's
    size (zebsbSub2)."""
    _inplace(x, "sub_: x")
    if _is_vector(operand):
        _core.sub2(x, _contiguous(operand))
    else:
        _core.sub1(x, _float32(operand, "sub_: operand"))
    return x


def mul_(x, operand):
    """x *= operand in place: a scalar (zebsbMpy1) or a float32 array
    (zebsbMpy2) for float32 x; a complex64 array (zebcbMpy2) for complex64 x."""
    _inplace(x, "mul_: x")
    if x.dtype == _COMPLEX64:
        if not _is_vector(operand):
            raise TypeError("mul_: a complex vector takes a complex64 vector operand")
        _core.cmpy2(x, _contiguous(operand))
    elif _is_vector(operand):
        _core.mpy2(x, _contiguous(operand))
    else:
        _core.mpy1(x, _float32(operand, "mul_: operand"))
    return x


def _operand(operand, name, kinds, convert):
    return _input(operand, name, kinds, convert) if _is_vector(operand) else operand


def add(x, value, *, convert=False):
    """x + value as a new float32 array (zebsbAdd1)."""
    return add_(np.array(_input(x, "add: x", "f", convert), order="C"), value)


def sub(x, operand, *, convert=False):
    """x - operand as a new float32 array (zebsbSub1 / zebsbSub2)."""
    return sub_(np.array(_input(x, "sub: x", "f", convert), order="C"),
                _operand(operand, "sub: operand", "f", convert))


def mul(x, operand, *, convert=False):
    """x * operand as a new array (zebsbMpy1 / zebsbMpy2 / zebcbMpy2)."""
    source = _input(x, "mul: x", "fc", convert)
    return mul_(np.array(source, order="C"),
                _operand(operand, "mul: operand", "c" if source.dtype == _COMPLEX64 else "f", convert))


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


def fft(x, axis=-1, inverse=False, scale=True, *, in_bitrev=False, out_bitrev=False, convert=False):
    """The FFT of x along axis as a new complex64 array (zebcFft per row):
    forward, or inverse scaled by 1/n unless scale=False; in_bitrev: the
    input is in bit-reversed order; out_bitrev: the output is left so. The
    length along axis must be a power of two from 1 to 2^30. The tables of
    the length stay cached in the calling thread (fft_release).

    The one report no check here can prevent: when the tables cannot be
    allocated the library reports "No working Twd memory" and the process
    ends, so very long transforms need the memory for their tables."""
    flags = _fft_flags("fft", inverse, scale, in_bitrev, out_bitrev)
    source = _input(x, "fft: x", "c", convert)
    axis = _axis(axis, source.ndim, "fft")
    _core.order_of(source.shape[axis], "fft")
    moved = np.moveaxis(source, axis, -1)
    result = np.empty(moved.shape, _COMPLEX64)
    result[...] = moved
    _core.fft_rows(result, *flags)
    return np.moveaxis(result, -1, axis)


def fft_(x, axis=-1, inverse=False, scale=True, *, in_bitrev=False, out_bitrev=False):
    """The FFT of complex64 x along axis in place; see fft."""
    flags = _fft_flags("fft_", inverse, scale, in_bitrev, out_bitrev)
    _inplace(x, "fft: x")
    axis = _axis(axis, x.ndim, "fft")
    _core.fft_rows(np.moveaxis(x, axis, -1), *flags)
    return x


def rfft(x, axis=-1, *, convert=False):
    """The n/2 + 1 bins (0 to the Nyquist bin) of the FFT of real x along
    axis, as a new complex64 array: the n real samples go through the
    complex transform of n/2 points and the split of its spectrum. n is a
    power of two from 1 to 2^30."""
    source = _input(x, "rfft: x", "f", convert)
    axis = _axis(axis, source.ndim, "rfft")
    return np.moveaxis(_core.rfft_rows(np.moveaxis(source, axis, -1)), -1, axis)


def irfft(x, n=None, axis=-1, scale=True, *, convert=False):
    """The n real samples whose rfft is x along axis, as a new float32 array;
    n defaults to 2 (m - 1) for m bins and must be a power of two with
    n // 2 + 1 == m. scale=False leaves out the 1/n (n times the signal).
    The imaginary parts of the first and the Nyquist bin are ignored."""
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
    """|x| as a new float32 array of x's shape (zebcbMag)."""
    source = _input(x, "magnitude: x", "c", convert)
    if source.dtype != _COMPLEX64:
        source = source.astype(_COMPLEX64)
    return _core.magnitude(_contiguous(source))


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
    _core.hann_rows(np.moveaxis(x, _axis(axis, x.ndim, "hann"), -1))
    return x


# ---- Elementary functions -----------------------------------------------------------

def log10_(x):
    """log10 of float32 x in place (zebsbLg1): negative -> NaN, +0 -> -inf."""
    _core.log10(_inplace(x, "log10: x"))
    return x


def exp_(x):
    """e^x of float32 x in place (zebsbExp1)."""
    _core.exp(_inplace(x, "exp: x"))
    return x


def log10(x, *, convert=False):
    """log10 of x as a new float32 array; see log10_."""
    return log10_(np.array(_input(x, "log10: x", "f", convert), order="C"))


def exp(x, *, convert=False):
    """e^x as a new float32 array; see exp_."""
    return exp_(np.array(_input(x, "exp: x", "f", convert), order="C"))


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
    if x.dtype == _INT16:
        if isinstance(thresh, (bool, np.bool_)) or not isinstance(thresh, (int, np.integer)):
            raise TypeError("threshold: an int16 array takes an integer threshold")
        if not -32768 <= thresh <= 32767:
            raise ValueError("threshold: %d is outside the int16 range" % thresh)
        _core.threshold_int16(x, int(thresh), ceiling)
    else:
        _core.threshold_real(x, _float32(thresh, "threshold: thresh"), ceiling)
    return x


def threshold(x, thresh, relop="lt", *, convert=False):
    """x clamped against thresh as a new array; see threshold_."""
    return threshold_(np.array(_input(x, "threshold: x", "fi", convert), order="C"), thresh, relop)


def max(x, *, convert=False):  # noqa: A001 - the module's names follow the library's operations
    """The largest element of float32 x (zebsMax)."""
    return _core.max(_contiguous(_input(x, "max: x", "f", convert)))


def min(x, *, convert=False):  # noqa: A001
    """The smallest element of float32 x (zebsMin)."""
    return _core.min(_contiguous(_input(x, "min: x", "f", convert)))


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
    return _core.float_to_int(source, int(bits), _ROUNDINGS.index(rounding), signed, saturate)
