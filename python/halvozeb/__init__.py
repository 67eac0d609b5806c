"""numpy wrappers of the 27 HalvoZEB exports, over ctypes.

The library ends the process (exit code 1) when an export is called with an
invalid argument: its default error handler cannot be replaced. So every
wrapper here checks, in Python and before the call, what the export would
check (counts, null pointers, flag values) and more (dtypes, contiguity,
lengths, overlaps), and raises TypeError or ValueError instead.

Functions ending in an underscore work in place on their first argument and
return it; the same names without the underscore leave the input alone and
return a new array.

The library is the one named by the environment variable HALVOZEB_LIBRARY,
else the installed one.
"""

import builtins
import ctypes
import weakref
from collections import namedtuple

import numpy as np

from ._library import FloatComplex, load

__all__ = [
    "FFT_FORWARD", "FFT_INVERSE", "FFT_INIT", "FFT_RELEASE", "FFT_NO_SCALE", "FFT_NATURAL_ORDER",
    "FFT_IN_BITREV", "FFT_OUT_BITREV", "CVRT_ROUND_NEAREST", "CVRT_ROUND_ZERO", "CVRT_ROUND_DOWN",
    "CVRT_ROUND_UP", "CVRT_UNSIGNED", "CVRT_SATURATE", "CVRT_REPORT_OVERFLOW", "THRESH_LT", "THRESH_GT",
    "version", "empty", "fill", "zero", "copy", "add", "add_", "sub", "sub_", "mul", "mul_", "cadd", "cmul",
    "fft", "fft_", "fft_init", "fft_release", "magnitude", "hann", "hann_", "log10", "log10_", "exp", "exp_",
    "threshold", "threshold_", "max", "min", "float_to_int",
]

_lib = load()

FFT_FORWARD, FFT_INVERSE, FFT_INIT, FFT_RELEASE = 1, 2, 4, 8
FFT_NO_SCALE, FFT_NATURAL_ORDER, FFT_IN_BITREV, FFT_OUT_BITREV = 16, 32, 64, 128
CVRT_ROUND_NEAREST, CVRT_ROUND_ZERO, CVRT_ROUND_DOWN, CVRT_ROUND_UP = 0x80, 0x100, 0x200, 0x400
CVRT_UNSIGNED, CVRT_SATURATE, CVRT_REPORT_OVERFLOW = 0x800, 0x1000, 0x2000
THRESH_LT, THRESH_GT = 0, 1

_INT32_MAX = 2**31 - 1
_ROUNDING = {"nearest": CVRT_ROUND_NEAREST, "zero": CVRT_ROUND_ZERO, "down": CVRT_ROUND_DOWN,
             "up": CVRT_ROUND_UP}

Version = namedtuple("Version", "major minor build library_name version_text internal_version_text "
                                "build_date_text calling_convention_text")


# ---- Checks -----------------------------------------------------------------

def _kind(array, allowed, name):
    """The dtype of a numpy array among the allowed ones, or TypeError."""
    if not isinstance(array, np.ndarray):
        raise TypeError("%s must be a numpy array, not %s" % (name, type(array).__name__))
    for dtype in allowed:
        if array.dtype == dtype:
            return array.dtype
    raise TypeError("%s must have dtype %s, not %s"
                    % (name, " or ".join(np.dtype(d).name for d in allowed), array.dtype))


def _vector(array, allowed, name, writable=False):
    """Checks what the library reads through a pointer and a count: a
    non-empty, one-dimensional, contiguous, aligned array of a known dtype
    whose length fits the signed 32-bit count (the count <= 0 and null
    pointer checks of every export). Returns the count."""
    _kind(array, allowed, name)
    if array.ndim != 1:
        raise ValueError("%s must be one-dimensional, not %d-dimensional" % (name, array.ndim))
    if array.size == 0:
        raise ValueError("%s is empty: the library reports a count <= 0" % name)
    if array.size > _INT32_MAX:
        raise ValueError("%s has %d elements, more than a signed 32-bit count holds" % (name, array.size))
    if not array.flags.c_contiguous:
        raise ValueError("%s must be contiguous (use numpy.ascontiguousarray)" % name)
    if not array.flags.aligned:
        raise ValueError("%s is not aligned to its element size" % name)
    if writable and not array.flags.writeable:
        raise ValueError("%s is read-only" % name)
    return array.size


def _same_length(first, second, names):
    if first.size != second.size:
        raise ValueError("%s and %s differ in length (%d, %d)" % (names + (first.size, second.size)))


def _identical_or_apart(first, second, names):
    """The library allows a second vector equal to the destination, not one
    that overlaps it otherwise."""
    if first.ctypes.data == second.ctypes.data:
        return
    if np.shares_memory(first, second):
        raise ValueError("%s and %s overlap without being the same vector" % names)


def _float32(value, name):
    try:
        converted = np.float32(value)
    except (TypeError, ValueError):
        raise TypeError("%s must be a real number, not %s" % (name, type(value).__name__)) from None
    if isinstance(value, complex) or np.iscomplexobj(value):
        raise TypeError("%s must be a real number, not complex" % name)
    return float(converted)


def _as_copy(x, dtype, name):
    """A new contiguous array of dtype from any array-like whose values cast
    to it within their kind (so no complex to real)."""
    source = np.asarray(x)
    if source.dtype.kind not in "biuf" + ("c" if np.dtype(dtype).kind == "c" else ""):
        raise TypeError("%s of dtype %s cannot be converted to %s" % (name, source.dtype, np.dtype(dtype).name))
    return np.array(source, dtype=dtype, order="C", copy=True)


def _real_or_complex_copy(x, name):
    source = np.asarray(x)
    return _as_copy(source, np.complex64 if source.dtype.kind == "c" else np.float32, name)


def _ptr(array):
    return ctypes.c_void_p(array.ctypes.data)


# ---- Memory and version -----------------------------------------------------

def version():
    """The version record of the tier the library bound at load."""
    record = _lib.zebGetLibVersion().contents
    texts = [record.libraryName, record.versionText, record.internalVersionText, record.buildDateText,
             record.callingConventionText]
    return Version(record.majorVersion, record.minorVersion, record.buildNumber,
                   *[t.decode("latin-1") for t in texts])


def empty(n, dtype=np.float32):
    """An uninitialised array of n float32 or complex64 elements in a block of
    zebsMalloc or zebcMalloc (32-byte aligned), released with zebFree when the
    array goes."""
    dtype = np.dtype(dtype)
    if dtype not in (np.dtype(np.float32), np.dtype(np.complex64)):
        raise TypeError("empty: dtype must be float32 or complex64, not %s" % dtype)
    if not isinstance(n, (int, np.integer)) or isinstance(n, bool):
        raise TypeError("empty: n must be an integer")
    if n < 0 or n * dtype.itemsize + 36 > _INT32_MAX:
        raise ValueError("empty: n=%d is outside 0..(2^31 - 37) / %d" % (n, dtype.itemsize))
    address = (_lib.zebsMalloc if dtype == np.float32 else _lib.zebcMalloc)(int(n))
    if not address:
        raise MemoryError("empty: the heap has no block of %d elements" % n)
    cells = (ctypes.c_char * builtins.max(int(n) * dtype.itemsize, 1)).from_address(address)
    weakref.finalize(cells, _lib.zebFree, ctypes.c_void_p(address))
    return np.frombuffer(cells, dtype=dtype, count=int(n))


# ---- Fill, zero, copy -------------------------------------------------------

def fill(dst, value):
    """dst[:] = value in place (zebsbSet for float32, zebcbSet for complex64)."""
    dtype = _kind(dst, (np.float32, np.complex64), "fill: dst")
    n = _vector(dst, (dtype,), "fill: dst", writable=True)
    if dtype == np.float32:
        _lib.zebsbSet(_float32(value, "fill: value"), _ptr(dst), n)
    else:
        try:
            z = complex(value)
        except (TypeError, ValueError):
            raise TypeError("fill: value must be a number") from None
        _lib.zebcbSet(float(np.float32(z.real)), float(np.float32(z.imag)), _ptr(dst), n)
    return dst


def zero(dst):
    """dst[:] = +0 in place (zebcbZero; complex64 only)."""
    n = _vector(dst, (np.complex64,), "zero: dst", writable=True)
    _lib.zebcbZero(_ptr(dst), n)
    return dst


def copy(src, dst=None):
    """dst[:] = src, bit for bit (zebsbCopy / zebcbCopy); a new array when dst
    is not given."""
    dtype = _kind(src, (np.float32, np.complex64), "copy: src")
    n = _vector(src, (dtype,), "copy: src")
    if dst is None:
        dst = np.empty(n, dtype=dtype)
    _vector(dst, (dtype,), "copy: dst", writable=True)
    _same_length(src, dst, ("copy: src", "dst"))
    _identical_or_apart(src, dst, ("copy: src", "dst"))
    (_lib.zebsbCopy if dtype == np.float32 else _lib.zebcbCopy)(_ptr(src), _ptr(dst), n)
    return dst


# ---- Arithmetic -------------------------------------------------------------

def _scalar_or_vector(dst, operand, scalar_export, vector_export, complex_export, name):
    dtype = _kind(dst, (np.float32, np.complex64) if complex_export else (np.float32,), name + ": x")
    n = _vector(dst, (dtype,), name + ": x", writable=True)
    if isinstance(operand, np.ndarray) and operand.ndim > 0:
        _vector(operand, (dtype,), name + ": operand")
        _same_length(dst, operand, (name + ": x", "operand"))
        _identical_or_apart(dst, operand, (name + ": x", "operand"))
        export = vector_export if dtype == np.float32 else complex_export
        export(_ptr(operand), _ptr(dst), n)
    elif dtype == np.complex64:
        raise TypeError("%s: a complex vector takes a complex64 vector operand" % name)
    else:
        scalar_export(_float32(operand, name + ": operand"), _ptr(dst), n)
    return dst


def add_(x, value):
    """x += value in place (zebsbAdd1); float32."""
    _kind(x, (np.float32,), "add_: x")
    return _scalar_or_vector(x, _float32(value, "add_: value"), _lib.zebsbAdd1, None, None, "add_")


def sub_(x, operand):
    """x -= operand in place: a scalar (zebsbSub1) or a float32 vector of x's
    length (zebsbSub2)."""
    return _scalar_or_vector(x, operand, _lib.zebsbSub1, _lib.zebsbSub2, None, "sub_")


def mul_(x, operand):
    """x *= operand in place: a scalar (zebsbMpy1), a float32 vector
    (zebsbMpy2), or for complex64 x a complex64 vector (zebcbMpy2)."""
    return _scalar_or_vector(x, operand, _lib.zebsbMpy1, _lib.zebsbMpy2, _lib.zebcbMpy2, "mul_")


def add(x, value):
    return add_(_as_copy(x, np.float32, "add: x"), value)


def sub(x, operand):
    return sub_(_as_copy(x, np.float32, "sub: x"), operand)


def mul(x, operand):
    return mul_(_real_or_complex_copy(x, "mul: x"), operand)


add.__doc__ = "x + value as a new float32 array (zebsbAdd1)."
sub.__doc__ = "x - operand as a new float32 array (zebsbSub1 / zebsbSub2)."
mul.__doc__ = "x * operand as a new array (zebsbMpy1 / zebsbMpy2 / zebcbMpy2)."


def _complex_cell(value, name):
    try:
        z = complex(value)
    except (TypeError, ValueError):
        raise TypeError("%s must be a number" % name) from None
    return FloatComplex(z.real, z.imag)


def _to_complex(cell):
    return complex(np.complex64(complex(cell.re, cell.im)))


def cadd(a, b):
    """a + b of two complex scalars in single precision (zebcAdd)."""
    return _to_complex(_lib.zebcAdd(_complex_cell(a, "cadd: a"), _complex_cell(b, "cadd: b")))


def cmul(a, b):
    """a * b of two complex scalars, each part rounded once (zebcMpy)."""
    return _to_complex(_lib.zebcMpy(_complex_cell(a, "cmul: a"), _complex_cell(b, "cmul: b")))


# ---- FFT ----------------------------------------------------------------------

def _order_of(n, name):
    order = n.bit_length() - 1
    if n != 1 << order:
        raise ValueError("%s: the length %d is not a power of two" % (name, n))
    if order > 30:
        raise ValueError("%s: order %d is beyond what signed 32-bit counts hold" % (name, order))
    return order


def _fft_flags(inverse, scale, in_bitrev, out_bitrev):
    if in_bitrev and out_bitrev:
        raise ValueError("fft: in_bitrev and out_bitrev exclude each other")
    flags = FFT_INVERSE if inverse else FFT_FORWARD
    if inverse and not scale:
        flags |= FFT_NO_SCALE
    if in_bitrev:
        flags |= FFT_IN_BITREV
    if out_bitrev:
        flags |= FFT_OUT_BITREV
    return flags


def fft_(x, inverse=False, scale=True, in_bitrev=False, out_bitrev=False):
    """The FFT of complex64 x in place (zebcFft): forward, or inverse scaled
    by 1/n unless scale=False; in_bitrev: the input is in bit-reversed order;
    out_bitrev: the output is left so. The length must be a power of two.
    The tables of the length stay cached in the calling thread (fft_release).
    The one report no check here can prevent: when the tables cannot be
    allocated the library reports "No working Twd memory" and the process
    ends, so very long transforms need the memory for their tables."""
    n = _vector(x, (np.complex64,), "fft: x", writable=True)
    order = _order_of(n, "fft")
    _lib.zebcFft(_ptr(x), order, _fft_flags(inverse, scale, in_bitrev, out_bitrev))
    return x


def fft(x, inverse=False, scale=True, in_bitrev=False, out_bitrev=False):
    """The FFT of x as a new complex64 array; see fft_."""
    return fft_(_as_copy(x, np.complex64, "fft: x"), inverse, scale, in_bitrev, out_bitrev)


def _order_argument(order, name):
    if not isinstance(order, (int, np.integer)) or isinstance(order, bool):
        raise TypeError("%s: order must be an integer" % name)
    if not 0 <= order <= 30:
        raise ValueError("%s: order %d is outside 0..30" % (name, order))
    return int(order)


def fft_init(order, out_bitrev=False):
    """Builds and caches the calling thread's tables of 2^order points."""
    flags = FFT_INIT | FFT_FORWARD | (FFT_OUT_BITREV if out_bitrev else 0)
    _lib.zebcFft(None, _order_argument(order, "fft_init"), flags)


def fft_release(order, out_bitrev=False):
    """Releases the calling thread's cached tables of 2^order points (tier 0
    keeps separate tables for out_bitrev transforms, released with
    out_bitrev=True)."""
    flags = FFT_RELEASE | (FFT_OUT_BITREV if out_bitrev else 0)
    _lib.zebcFft(None, _order_argument(order, "fft_release"), flags)


# ---- Spectrum helpers -------------------------------------------------------

def magnitude(x):
    """|x| of complex64 x as a new float32 array (zebcbMag)."""
    n = _vector(x, (np.complex64,), "magnitude: x")
    mag = np.empty(n, dtype=np.float32)
    _lib.zebcbMag(_ptr(x), _ptr(mag), n)
    return mag


def hann_(x):
    """Multiplies complex64 x in place by the symmetric Hann window
    0.5 - 0.5 cos(2 pi k / (n - 1)) (zebcWinHann); n must exceed 2."""
    n = _vector(x, (np.complex64,), "hann: x", writable=True)
    if n <= 2:
        raise ValueError("hann: %d samples; the window needs at least 3" % n)
    _lib.zebcWinHann(_ptr(x), n)
    return x


def hann(x):
    return hann_(_as_copy(x, np.complex64, "hann: x"))


hann.__doc__ = "x times the Hann window as a new complex64 array; see hann_."


# ---- Elementary functions -----------------------------------------------------

def log10_(x):
    """log10 of float32 x in place (zebsbLg1): negative -> NaN, +0 -> -inf."""
    n = _vector(x, (np.float32,), "log10: x", writable=True)
    _lib.zebsbLg1(_ptr(x), n)
    return x


def exp_(x):
    """e^x of float32 x in place (zebsbExp1)."""
    n = _vector(x, (np.float32,), "exp: x", writable=True)
    _lib.zebsbExp1(_ptr(x), n)
    return x


def log10(x):
    return log10_(_as_copy(x, np.float32, "log10: x"))


def exp(x):
    return exp_(_as_copy(x, np.float32, "exp: x"))


log10.__doc__ = "log10 of x as a new float32 array; see log10_."
exp.__doc__ = "e^x as a new float32 array; see exp_."


# ---- Thresholds and extrema ---------------------------------------------------

def _relation(relop):
    if relop in ("lt", THRESH_LT) and not isinstance(relop, bool):
        return THRESH_LT
    if relop in ("gt", THRESH_GT) and not isinstance(relop, bool):
        return THRESH_GT
    raise ValueError("threshold: relop must be 'lt' (a floor) or 'gt' (a ceiling), not %r" % (relop,))


def threshold_(x, thresh, relop="lt"):
    """Clamps x in place: 'lt' raises elements below thresh to it, 'gt'
    lowers elements above it (zebsbThresh1 for float32, zebwbThresh1 for int16)."""
    dtype = _kind(x, (np.float32, np.int16), "threshold: x")
    n = _vector(x, (dtype,), "threshold: x", writable=True)
    relation = _relation(relop)
    if dtype == np.float32:
        _lib.zebsbThresh1(_ptr(x), n, _float32(thresh, "threshold: thresh"), relation)
    else:
        if not isinstance(thresh, (int, np.integer)) or isinstance(thresh, bool):
            raise TypeError("threshold: an int16 vector takes an integer threshold")
        if not -32768 <= thresh <= 32767:
            raise ValueError("threshold: %d is outside the int16 range" % thresh)
        _lib.zebwbThresh1(_ptr(x), n, int(thresh), relation)
    return x


def threshold(x, thresh, relop="lt"):
    source = np.asarray(x)
    dtype = np.int16 if source.dtype == np.int16 else np.float32
    return threshold_(_as_copy(source, dtype, "threshold: x"), thresh, relop)


threshold.__doc__ = "x clamped against thresh as a new array; see threshold_."


def max(x):  # noqa: A001 - the module's names follow the library's operations
    """The largest element of float32 x (zebsMax)."""
    n = _vector(x, (np.float32,), "max: x")
    return _lib.zebsMax(_ptr(x), n)


def min(x):  # noqa: A001
    """The smallest element of float32 x (zebsMin)."""
    n = _vector(x, (np.float32,), "min: x")
    return _lib.zebsMin(_ptr(x), n)


# ---- Float-to-integer conversion ------------------------------------------------

_RANGES = {(8, True): np.int8, (8, False): np.uint8, (16, True): np.int16, (16, False): np.uint16,
           (32, True): np.int32, (32, False): np.uint32}
_ROUNDERS = {"nearest": np.rint, "zero": np.trunc, "down": np.floor, "up": np.ceil}


def float_to_int(x, bits, rounding="nearest", signed=True, saturate=False, report_overflow=False):
    """float32 x converted to a new array of bits-bit integers (8, 16, 32;
    int or uint by signed) under the rounding 'nearest' (ties to even),
    'zero', 'down' or 'up' (zebsbFloatToInt). Out-of-range elements get the
    nearer limit with saturate=True and an undefined value otherwise.

    report_overflow=True raises ValueError, before converting anything, when
    an element (or a NaN) lies outside the range after rounding: the library's
    own report would end the process, so the flag is never passed to it."""
    n = _vector(x, (np.float32,), "float_to_int: x")
    if bits not in (8, 16, 32) or isinstance(bits, bool):
        raise ValueError("float_to_int: bits must be 8, 16 or 32, not %r" % (bits,))
    if rounding not in _ROUNDING:
        raise ValueError("float_to_int: rounding must be one of %s, not %r" % (", ".join(_ROUNDING), rounding))
    dtype = _RANGES[(bits, bool(signed))]
    if report_overflow:
        rounded = _ROUNDERS[rounding](x.astype(np.float64))
        limits = np.iinfo(dtype)
        outside = ~((rounded >= limits.min) & (rounded <= limits.max))
        if outside.any():
            index = int(np.argmax(outside))
            raise ValueError("float_to_int: x[%d] = %r lies outside %s after rounding %s"
                             % (index, float(x[index]), np.dtype(dtype).name, rounding))
    flags = _ROUNDING[rounding] | (0 if signed else CVRT_UNSIGNED) | (CVRT_SATURATE if saturate else 0)
    dst = np.zeros(n, dtype=dtype)
    _lib.zebsbFloatToInt(_ptr(x), _ptr(dst), n, bits, flags)
    return dst
