"""halvozeb as a scipy.fft backend (the uarray protocol).

    import scipy.fft, halvozeb.scipy_fft
    with scipy.fft.set_backend(halvozeb.scipy_fft):
        f, t, S = scipy.signal.spectrogram(x.astype(np.float32), nperseg=1024)

or scipy.fft.set_global_backend(halvozeb.scipy_fft), or
scipy.fft.register_backend(halvozeb.scipy_fft) to have it tried first.

Handled: fft, ifft, rfft, irfft, fft2, ifft2, fftn, ifftn, rfft2, irfft2,
rfftn, irfftn on numpy arrays of float32 (or complex64, where the
transform takes complex input) whose transformed lengths, after scipy's n or
s has padded or truncated them, are powers of two from 1 to 2^30; with norm
"backward" (or None), "ortho" or "forward", overwrite_x (the input is never
written) and workers (the rows are split over that many threads, each with
the library's own cached tables). Everything else (float64, complex128,
other lengths, plan objects, other functions, arguments scipy would refuse)
returns NotImplemented, so scipy runs its own code and raises its own errors.
"""

import operator
import os

import numpy as np

from . import _core

__ua_domain__ = "numpy.scipy.fft"

_FLOAT32 = np.dtype(np.float32)
_COMPLEX64 = np.dtype(np.complex64)
_LONGEST = 1 << 30
_NORMS = (None, "backward", "ortho", "forward")


class _Unhandled(Exception):
    """A call the backend leaves to scipy."""


def _power_of_two(n):
    if not 1 <= n <= _LONGEST or n & (n - 1):
        raise _Unhandled
    return n


def _integer(value):
    if isinstance(value, (bool, np.bool_)):
        raise _Unhandled
    try:
        return operator.index(value)
    except TypeError:
        raise _Unhandled from None


def _array(x, kinds):
    # Subclasses (masked arrays, matrices) keep scipy's own handling.
    if type(x) is not np.ndarray or x.ndim == 0:
        raise _Unhandled
    if x.dtype == _FLOAT32 or (x.dtype == _COMPLEX64 and "c" in kinds):
        return x
    raise _Unhandled


def _workers(workers):
    if workers is None:
        # scipy's default, which scipy.fft.set_workers sets for a context.
        import scipy.fft
        return scipy.fft.get_workers()
    count = _integer(workers)
    if count < 0:
        count += (os.cpu_count() or 1) + 1
    if count < 1:
        raise _Unhandled
    return count


def _shape_and_axes(x, s, axes):
    """The axes and their lengths, as scipy.fft reads s and axes."""
    if axes is None:
        axes = range(x.ndim) if s is None else range(-len(s), 0)
    elif np.ndim(axes) == 0:
        axes = [axes]
    try:
        axes = [_integer(a) for a in axes]
    except TypeError:
        raise _Unhandled from None
    if not all(-x.ndim <= a < x.ndim for a in axes):
        raise _Unhandled
    axes = [a % x.ndim for a in axes]
    if len(set(axes)) != len(axes) or not axes:
        raise _Unhandled
    if s is None:
        return axes, [x.shape[a] for a in axes]
    shape = [s] if np.ndim(s) == 0 else list(s)
    if len(shape) != len(axes):
        raise _Unhandled
    shape = [x.shape[a] if _integer(n) == -1 else _integer(n) for n, a in zip(shape, axes)]
    return axes, shape


def _resized(x, n, axis):
    """x truncated or padded with zeros to n along axis, as scipy does."""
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
    moved = np.moveaxis(x, axis, -1)
    out = np.empty(moved.shape, _COMPLEX64)
    out[...] = moved
    _core.fft_rows(out, inverse, scale, False, False, workers)
    return np.moveaxis(out, -1, axis)


def _real_forward_last(x, workers):
    rows = _rows_last(x)
    out = _core.rfft_rows(rows, None, workers)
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

def _norm(norm):
    if norm not in _NORMS:
        raise _Unhandled
    return norm


def _c2c(x, s, axes, norm, workers, inverse):
    x, norm = _array(x, "c"), _norm(norm)
    axes, shape = _shape_and_axes(x, s, axes)
    for n in shape:
        _power_of_two(n)
    for axis, n in zip(axes, shape):
        x = _resized(x, n, axis)
    scale = inverse and _inverse_scaled(norm)
    for axis in reversed(axes):
        x = _complex_along(x, axis, inverse, scale, workers)
    return _normalise(x, norm, shape, not inverse)


def _r2c(x, s, axes, norm, workers):
    x, norm = _array(x, "f"), _norm(norm)
    axes, shape = _shape_and_axes(x, s, axes)
    for n in shape:
        _power_of_two(n)
    for axis, n in zip(axes, shape):
        x = _resized(x, n, axis)
    last = axes[-1]
    spectrum = np.moveaxis(_real_forward_last(np.moveaxis(x, last, -1), workers), -1, last)
    for axis in reversed(axes[:-1]):
        spectrum = _complex_along(spectrum, axis, False, False, workers)
    return _normalise(spectrum, norm, shape, True)


def _c2r(x, s, axes, norm, workers):
    x, norm = _array(x, "c"), _norm(norm)
    if s is None:
        axes, shape = _shape_and_axes(x, None, axes)
        shape[-1] = 2 * (shape[-1] - 1)
    else:
        axes, shape = _shape_and_axes(x, s, axes)
    for n in shape:
        _power_of_two(n)
    if x.dtype != _COMPLEX64:
        x = x.astype(_COMPLEX64)
    for axis, n in zip(axes[:-1], shape[:-1]):
        x = _resized(x, n, axis)
    last, n = axes[-1], shape[-1]
    x = _resized(x, n // 2 + 1, last)
    scale = _inverse_scaled(norm)
    for axis in axes[:-1]:
        x = _complex_along(x, axis, True, scale, workers)
    moved = np.moveaxis(x, last, -1)
    signal = np.moveaxis(_real_inverse_last(moved, n, scale, workers), -1, last)
    return _normalise(signal, norm, shape, False)


def _one_axis(n, axis):
    return (None if n is None else (n,)), (axis,)


def fft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _c2c(x, s, axes, norm, _workers(workers), False)


def ifft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _c2c(x, s, axes, norm, _workers(workers), True)


def rfft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _r2c(x, s, axes, norm, _workers(workers))


def irfft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _c2r(x, s, axes, norm, _workers(workers))


def fftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _c2c(x, s, axes, norm, _workers(workers), False)


def ifftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _c2c(x, s, axes, norm, _workers(workers), True)


def rfftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _r2c(x, s, axes, norm, _workers(workers))


def irfftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _c2r(x, s, axes, norm, _workers(workers))


def fft2(x, s=None, axes=(-2, -1), norm=None, overwrite_x=False, workers=None, *, plan=None):
    return fftn(x, s, axes, norm, overwrite_x, workers, plan=plan)


def ifft2(x, s=None, axes=(-2, -1), norm=None, overwrite_x=False, workers=None, *, plan=None):
    return ifftn(x, s, axes, norm, overwrite_x, workers, plan=plan)


def rfft2(x, s=None, axes=(-2, -1), norm=None, overwrite_x=False, workers=None, *, plan=None):
    return rfftn(x, s, axes, norm, overwrite_x, workers, plan=plan)


def irfft2(x, s=None, axes=(-2, -1), norm=None, overwrite_x=False, workers=None, *, plan=None):
    return irfftn(x, s, axes, norm, overwrite_x, workers, plan=plan)


_HANDLED = {f.__name__: f for f in (fft, ifft, rfft, irfft, fftn, ifftn, rfftn, irfftn, fft2, ifft2, rfft2,
                                    irfft2)}


def __ua_function__(method, args, kwargs):
    handler = _HANDLED.get(getattr(method, "__name__", None))
    if handler is None:
        return NotImplemented
    try:
        if kwargs.get("plan") is not None:
            return NotImplemented
        return handler(*args, **kwargs)
    except (_Unhandled, TypeError):
        # Arguments this backend does not take (or scipy would refuse):
        # scipy's own code answers them.
        return NotImplemented
