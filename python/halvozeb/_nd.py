"""The N-D transforms behind halvozeb.scipy_fft and halvozeb.numpy_fft:
float32 and complex64 arrays of power-of-two lengths on the library, in
float32/complex64, as C-contiguous arrays. Anything else raises Declined
with the reason, and the caller hands the call to scipy's or numpy's own
code (or raises, where the library was required)."""

import operator

import numpy as np

from . import _core

FLOAT32 = np.dtype(np.float32)
COMPLEX64 = np.dtype(np.complex64)
LONGEST = 1 << 30
NORMS = (None, "backward", "ortho", "forward")


class Declined(Exception):
    """A call the library does not take; the text says why."""


def power_of_two(n):
    if not 1 <= n <= LONGEST or n & (n - 1):
        raise Declined("the length %d is not a power of two from 1 to 2^30" % n)
    return n


def integer(value, what):
    if isinstance(value, (bool, np.bool_)):
        raise Declined("%s is a flag, not an integer" % what)
    try:
        return operator.index(value)
    except TypeError:
        raise Declined("%s is not an integer" % what) from None


def array(x, kinds):
    """x when the library can read it: a numpy array (a memory map too, not
    other subclasses such as masked arrays and matrices, which keep their
    own handling) of float32, or complex64 where kinds has "c", of one or
    more dimensions, aligned, whose strides are whole elements."""
    if type(x) is not np.ndarray and type(x) is not np.memmap:
        raise Declined("x is a %s, not a numpy array" % type(x).__name__)
    if x.ndim == 0:
        raise Declined("x has no axis")
    if not (x.dtype == FLOAT32 or (x.dtype == COMPLEX64 and "c" in kinds)):
        raise Declined("x has dtype %s, not %s" % (x.dtype, "float32 or complex64" if "c" in kinds else "float32"))
    if not x.flags.aligned or any(stride % x.itemsize for stride in x.strides):
        raise Declined("x is not aligned to its elements")
    return x.view(np.ndarray) if type(x) is np.memmap else x


def norm_of(norm):
    if norm not in NORMS:
        raise Declined("norm %r is none of backward, ortho, forward" % (norm,))
    return norm


def shape_and_axes(x, s, axes, minus_one_keeps):
    """The axes and their lengths, as scipy.fft and numpy.fft read s and
    axes (scipy's s may say -1 for an axis's own length, numpy's not)."""
    if axes is None:
        axes = range(x.ndim) if s is None else range(-len(s), 0)
    elif np.ndim(axes) == 0:
        axes = [axes]
    axes = [integer(a, "an axis") for a in axes]
    if not all(-x.ndim <= a < x.ndim for a in axes):
        raise Declined("an axis is outside the array")
    axes = [a % x.ndim for a in axes]
    if len(set(axes)) != len(axes) or not axes:
        raise Declined("the axes repeat or are none")
    if s is None:
        return axes, [x.shape[a] for a in axes]
    shape = [s] if np.ndim(s) == 0 else list(s)
    if len(shape) != len(axes):
        raise Declined("s and axes differ in length")
    shape = [integer(n, "a length") for n in shape]
    if minus_one_keeps:
        shape = [x.shape[a] if n == -1 else n for n, a in zip(shape, axes)]
    return axes, shape


def resized(x, n, axis):
    """x truncated or padded with zeros to n along axis."""
    have = x.shape[axis]
    if have == n:
        return x
    if have > n:
        index = [slice(None)] * x.ndim
        index[axis] = slice(0, n)
        return x[tuple(index)]
    shape = list(x.shape)
    shape[axis] = n
    padded = np.zeros(shape, x.dtype)
    index = [slice(None)] * x.ndim
    index[axis] = slice(0, have)
    padded[tuple(index)] = x
    return padded


# ---- Rows, over the extension's threads ---------------------------------------------

def _rows_last(x):
    """x with the transform axis last as a 2-D array of rows: a view where
    the outer axes allow one (the rows may have any strides), so that the
    rows are not copied into fresh memory first (scipy.signal hands over
    the real parts of complex segments, every other float)."""
    return x.reshape(-1, x.shape[-1])


def _complex_along(x, axis, inverse, scale, workers):
    # The result keeps x's shape in C order; the rows along axis are
    # transformed where they lie, whatever their stride.
    out = np.empty(x.shape, COMPLEX64)
    out[...] = x
    _core.fft_rows(np.moveaxis(out, axis, -1), inverse, scale, False, False, workers)
    return out


def _real_forward_last(x, workers):
    out = _core.rfft_rows(_rows_last(x), None, workers)
    return out.reshape(x.shape[:-1] + (out.shape[1],))


def _real_inverse_last(x, n, scale, workers):
    out = _core.irfft_rows(_rows_last(x), n, scale, None, workers)
    return out.reshape(x.shape[:-1] + (n,))


def _normalise(result, norm, lengths, forward):
    """The scale of norm beyond the library's (none forward, 1/n inverse)."""
    total = float(np.prod(lengths, dtype=np.float64))
    if norm == "ortho":
        result *= np.float32(1.0 / np.sqrt(total))
    elif norm == "forward" and forward:
        result *= np.float32(1.0 / total)
    return result


def _inverse_scaled(norm):
    return norm in (None, "backward")


# ---- The transforms -----------------------------------------------------------------------

def c2c(x, s, axes, norm, workers, inverse, minus_one_keeps=True):
    x, norm = array(x, "c"), norm_of(norm)
    axes, shape = shape_and_axes(x, s, axes, minus_one_keeps)
    for n in shape:
        power_of_two(n)
    for axis, n in zip(axes, shape):
        x = resized(x, n, axis)
    scale = inverse and _inverse_scaled(norm)
    for axis in reversed(axes):
        x = _complex_along(x, axis, inverse, scale, workers)
    return _normalise(x, norm, shape, not inverse)


def r2c(x, s, axes, norm, workers, minus_one_keeps=True):
    x, norm = array(x, "f"), norm_of(norm)
    axes, shape = shape_and_axes(x, s, axes, minus_one_keeps)
    for n in shape:
        power_of_two(n)
    for axis, n in zip(axes, shape):
        x = resized(x, n, axis)
    last = axes[-1]
    spectrum = np.ascontiguousarray(np.moveaxis(_real_forward_last(np.moveaxis(x, last, -1), workers), -1, last))
    for axis in reversed(axes[:-1]):
        spectrum = _complex_along(spectrum, axis, False, False, workers)
    return _normalise(spectrum, norm, shape, True)


def c2r(x, s, axes, norm, workers, minus_one_keeps=True):
    x, norm = array(x, "c"), norm_of(norm)
    if s is None:
        axes, shape = shape_and_axes(x, None, axes, minus_one_keeps)
        shape[-1] = 2 * (shape[-1] - 1)
    else:
        axes, shape = shape_and_axes(x, s, axes, minus_one_keeps)
    for n in shape:
        power_of_two(n)
    if x.dtype != COMPLEX64:
        x = x.astype(COMPLEX64)
    for axis, n in zip(axes[:-1], shape[:-1]):
        x = resized(x, n, axis)
    last, n = axes[-1], shape[-1]
    x = resized(x, n // 2 + 1, last)
    scale = _inverse_scaled(norm)
    for axis in axes[:-1]:
        x = _complex_along(x, axis, True, scale, workers)
    moved = np.moveaxis(x, last, -1)
    signal = np.ascontiguousarray(np.moveaxis(_real_inverse_last(moved, n, scale, workers), -1, last))
    return _normalise(signal, norm, shape, False)
