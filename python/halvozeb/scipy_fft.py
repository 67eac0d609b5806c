"""halvozeb as a scipy.fft backend (the uarray protocol).

    import scipy.fft, halvozeb.scipy_fft
    with scipy.fft.set_backend(halvozeb.scipy_fft):
        f, t, S = scipy.signal.spectrogram(x.astype(np.float32), nperseg=1024)

or scipy.fft.set_global_backend(halvozeb.scipy_fft), or
scipy.fft.register_backend(halvozeb.scipy_fft) to have it tried first.

In a program with threads, set the backend globally: scipy 1.10 ignores
"with scipy.fft.set_backend(...)" inside a thread other than the main one,
or fails in its own code there.

Handled: fft, ifft, rfft, irfft, fft2, ifft2, fftn, ifftn, rfft2, irfft2,
rfftn, irfftn on numpy arrays (memory maps too) of float32 (or complex64,
where the transform takes complex input), aligned and with strides of whole
elements, whose transformed lengths, after scipy's n or s has padded or
truncated them, are powers of two from 1 to 2^30; with norm "backward" (or
None), "ortho" or "forward", overwrite_x (the input is never written) and
workers (the rows are split over that many threads, at most one per CPU,
each with the library's own cached tables). The results are C-contiguous
float32/complex64 arrays, as scipy's are for that input. Everything else
(float64, complex128, other lengths, unaligned arrays, plan objects, other
functions, arguments scipy would refuse) returns NotImplemented, so scipy
runs its own code and raises its own errors.
"""

import os

from . import _nd

__ua_domain__ = "numpy.scipy.fft"


def _workers(workers):
    if workers is None:
        # scipy's default, which scipy.fft.set_workers sets for a context.
        import scipy.fft
        return scipy.fft.get_workers()
    count = _nd.integer(workers, "workers")
    if count < 0:
        # As scipy counts: -1 is every CPU, -2 one fewer, and so on.
        count += (os.cpu_count() or 1) + 1
    if count < 1:
        raise _nd.Declined("workers counts no thread")
    return count


def _one_axis(n, axis):
    return (None if n is None else (n,)), (axis,)


def fft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _nd.c2c(x, s, axes, norm, _workers(workers), False)


def ifft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _nd.c2c(x, s, axes, norm, _workers(workers), True)


def rfft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _nd.r2c(x, s, axes, norm, _workers(workers))


def irfft(x, n=None, axis=-1, norm=None, overwrite_x=False, workers=None, *, plan=None):
    s, axes = _one_axis(n, axis)
    return _nd.c2r(x, s, axes, norm, _workers(workers))


def fftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _nd.c2c(x, s, axes, norm, _workers(workers), False)


def ifftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _nd.c2c(x, s, axes, norm, _workers(workers), True)


def rfftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _nd.r2c(x, s, axes, norm, _workers(workers))


def irfftn(x, s=None, axes=None, norm=None, overwrite_x=False, workers=None, *, plan=None):
    return _nd.c2r(x, s, axes, norm, _workers(workers))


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
    except (_nd.Declined, TypeError):
        # Arguments this backend does not take (or scipy would refuse):
        # scipy's own code answers them.
        return NotImplemented
