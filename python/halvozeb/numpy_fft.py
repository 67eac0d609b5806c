"""numpy.fft's functions, on the library where it takes the call.

    import halvozeb.numpy_fft as fft
    spectrum = fft.rfft(frames, axis=-1)      # numpy.fft.rfft's signature

fft, ifft, rfft, irfft, fft2, ifft2, fftn, ifftn, rfftn and irfftn take
numpy.fft's arguments (n, axis, or s and axes, and norm). Which code runs
follows one rule:

  - the library, when a is a numpy array (a memory map too) of float32, or
    complex64 where the transform takes complex input, aligned and with
    strides of whole elements, every transformed length (after n or s pads
    or truncates it) is a power of two from 1 to 2^30, the axes do not
    repeat and norm is None, "backward", "ortho" or "forward". The result
    is then float32/complex64, C-contiguous (numpy's own is always
    float64/complex128);
  - numpy's own numpy.fft function otherwise, with its result and its
    errors, as pyFFTW's interfaces.numpy_fft does.

Inside "with halvozeb.numpy_fft.library_only():" (in that thread or task
only) a call the library does not take raises LibraryDeclined, which says
why, instead of running numpy's code.

fftfreq, rfftfreq, fftshift and ifftshift are numpy's own.
"""

import contextlib
import contextvars

import numpy as np
from numpy.fft import fftfreq, fftshift, ifftshift, rfftfreq

from . import _nd

__all__ = ["fft", "ifft", "rfft", "irfft", "fft2", "ifft2", "fftn", "ifftn", "rfftn", "irfftn", "fftfreq",
           "rfftfreq", "fftshift", "ifftshift", "library_only", "LibraryDeclined"]


class LibraryDeclined(ValueError):
    """Raised inside library_only() by a call the library does not take."""


_required = contextvars.ContextVar("halvozeb_numpy_fft_library_only", default=False)


@contextlib.contextmanager
def library_only(required=True):
    """Within the block, calls the library does not take raise
    LibraryDeclined instead of running numpy's code (library_only(False)
    allows numpy again inside such a block)."""
    token = _required.set(bool(required))
    try:
        yield
    finally:
        _required.reset(token)


def _run(name, on_library, *args):
    try:
        return on_library()
    except _nd.Declined as reason:
        if _required.get():
            raise LibraryDeclined("numpy_fft.%s: the library does not take this call: %s" % (name, reason)) from None
    return getattr(np.fft, name)(*args)


def _one_axis(n, axis):
    return (None if n is None else (n,)), (axis,)


def fft(a, n=None, axis=-1, norm=None):
    """numpy.fft.fft; on the library by the module's rule."""
    return _run("fft", lambda: _nd.c2c(a, *_one_axis(n, axis), norm, 1, False, False), a, n, axis, norm)


def ifft(a, n=None, axis=-1, norm=None):
    """numpy.fft.ifft; on the library by the module's rule."""
    return _run("ifft", lambda: _nd.c2c(a, *_one_axis(n, axis), norm, 1, True, False), a, n, axis, norm)


def rfft(a, n=None, axis=-1, norm=None):
    """numpy.fft.rfft; on the library by the module's rule (float32 a)."""
    return _run("rfft", lambda: _nd.r2c(a, *_one_axis(n, axis), norm, 1, False), a, n, axis, norm)


def irfft(a, n=None, axis=-1, norm=None):
    """numpy.fft.irfft; on the library by the module's rule (n, 2 (m - 1)
    for m bins by default, a power of two)."""
    return _run("irfft", lambda: _nd.c2r(a, *_one_axis(n, axis), norm, 1, False), a, n, axis, norm)


def fftn(a, s=None, axes=None, norm=None):
    """numpy.fft.fftn; on the library by the module's rule."""
    return _run("fftn", lambda: _nd.c2c(a, s, axes, norm, 1, False, False), a, s, axes, norm)


def ifftn(a, s=None, axes=None, norm=None):
    """numpy.fft.ifftn; on the library by the module's rule."""
    return _run("ifftn", lambda: _nd.c2c(a, s, axes, norm, 1, True, False), a, s, axes, norm)


def rfftn(a, s=None, axes=None, norm=None):
    """numpy.fft.rfftn; on the library by the module's rule (float32 a)."""
    return _run("rfftn", lambda: _nd.r2c(a, s, axes, norm, 1, False), a, s, axes, norm)


def irfftn(a, s=None, axes=None, norm=None):
    """numpy.fft.irfftn; on the library by the module's rule."""
    return _run("irfftn", lambda: _nd.c2r(a, s, axes, norm, 1, False), a, s, axes, norm)


def fft2(a, s=None, axes=(-2, -1), norm=None):
    """numpy.fft.fft2; on the library by the module's rule."""
    return _run("fft2", lambda: _nd.c2c(a, s, axes, norm, 1, False, False), a, s, axes, norm)


def ifft2(a, s=None, axes=(-2, -1), norm=None):
    """numpy.fft.ifft2; on the library by the module's rule."""
    return _run("ifft2", lambda: _nd.c2c(a, s, axes, norm, 1, True, False), a, s, axes, norm)
