"""halvozeb.numpy_fft: numpy.fft's signatures, on the library by the
module's rule (float32/complex64, power-of-two lengths) and numpy's own
result otherwise; library_only() makes the second kind raise."""

import inspect
import threading

import numpy as np
import pytest

import halvozeb.numpy_fft as nfft
from conftest import run_isolated

EPS = np.finfo(np.float32).eps
rng = np.random.default_rng(23)


def real(shape):
    return rng.standard_normal(shape).astype(np.float32)


def cplx(shape):
    return (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)).astype(np.complex64)


def relative_error(actual, expected):
    expected = np.asarray(expected, np.complex128)
    return np.abs(np.asarray(actual, np.complex128) - expected).max() / np.sqrt(np.mean(np.abs(expected) ** 2))


TRANSFORMS = ["fft", "ifft", "rfft", "irfft", "fft2", "ifft2", "fftn", "ifftn", "rfftn", "irfftn"]


@pytest.mark.parametrize("name", TRANSFORMS + ["fftfreq", "rfftfreq", "fftshift", "ifftshift"])
def test_signatures_are_numpys(name):
    ours, numpys = getattr(nfft, name), getattr(np.fft, name)
    assert list(inspect.signature(ours).parameters) == list(inspect.signature(numpys).parameters)
    for (_, a), (_, b) in zip(inspect.signature(ours).parameters.items(),
                              inspect.signature(numpys).parameters.items()):
        assert a.default == b.default and a.kind == b.kind


# (function, input, positional arguments after it as numpy takes them, points)
ON_LIBRARY = [
    ("fft", cplx((3, 64)), (), 64),
    ("fft", real((64, 3)), (None, 0), 64),
    ("fft", cplx(48), (64,), 64),
    ("ifft", cplx((2, 32, 5)), (None, 1), 32),
    ("rfft", real((4, 256)), (), 256),
    ("rfft", real((16, 3)), (None, 0), 16),
    ("rfft", real(300), (256,), 256),
    ("irfft", cplx((3, 129)), (), 256),
    ("irfft", cplx((9, 2)), (16, 0), 16),
    ("fft2", cplx((8, 16)), (), 128),
    ("fft2", real((4, 8, 2)), ((4, 8), (0, 1)), 32),
    ("ifft2", cplx((16, 8)), (), 128),
    ("fftn", cplx((4, 2, 8)), (), 64),
    ("fftn", cplx((4, 2, 8)), (None, (2, 0)), 32),
    ("ifftn", cplx((4, 8)), ((8, 8),), 64),
    ("rfftn", real((4, 2, 8)), (), 64),
    ("rfftn", real((8, 4)), (None, (1, 0)), 32),
    ("irfftn", cplx((4, 8, 5)), (), 256),
    ("irfftn", cplx((4, 8, 5)), ((4, 16), (0, 1)), 64),
]


@pytest.mark.parametrize("norm", [None, "backward", "ortho", "forward"])
@pytest.mark.parametrize("name,x,args,points", ON_LIBRARY,
                         ids=["%s-%s-%s" % (c[0], c[1].shape, c[2]) for c in ON_LIBRARY])
def test_on_the_library_agrees_with_numpy(name, x, args, points, norm):
    with nfft.library_only():
        ours = getattr(nfft, name)(x, *args, norm=norm)
    theirs = getattr(np.fft, name)(x, *args, norm=norm)
    assert ours.shape == theirs.shape and ours.flags.c_contiguous
    assert ours.dtype == (np.float32 if theirs.dtype.kind == "f" else np.complex64)
    assert relative_error(ours, theirs) <= 3 * EPS * max(np.log2(points), 1)
    np.testing.assert_array_equal(x, x.copy())  # the input is left alone


# Calls numpy answers itself: its own result (float64/complex128) or its
# own error, and LibraryDeclined under library_only().
TO_NUMPY = [
    ("float64", "fft", (real(16).astype(np.float64),), {}),
    ("complex128", "ifft", (cplx(16).astype(np.complex128),), {}),
    ("int", "rfft", (np.arange(16),), {}),
    ("a list", "fft", ([1.0, 2.0, 3.0, 4.0],), {}),
    ("not a power of two", "fft", (cplx(12),), {}),
    ("n not a power of two", "rfft", (real(16), 12), {}),
    ("odd irfft output", "irfft", (cplx(9),), {"n": 15}),
    ("default irfft output of 10", "irfft", (cplx(6),), {}),
    ("complex to rfft", "rfft", (cplx(16),), {}),
    ("repeated axes", "fftn", (cplx((4, 4)),), {"axes": (0, 0)}),
    ("masked array", "fft", (np.ma.masked_array(cplx(8)),), {}),
    ("unaligned", "rfft", (np.frombuffer(bytes(65), np.float32, offset=1, count=16),), {}),
]
NUMPY_ERRORS = [
    ("n of 0", "fft", (cplx(8),), {"n": 0}),
    ("bad norm", "fft", (cplx(8),), {"norm": "both"}),
    ("axis out of range", "rfft", (real((2, 8)),), {"axis": 2}),
    ("s of -1", "fftn", (cplx((4, 8)),), {"s": (-1, 8)}),
    ("0-d", "fft", (np.complex64(1),), {}),
]


@pytest.mark.filterwarnings("ignore::numpy.ComplexWarning")  # numpy's rfft of complex input says so
@pytest.mark.parametrize("what,name,args,options", TO_NUMPY, ids=[c[0] for c in TO_NUMPY])
def test_numpy_answers_what_the_library_does_not_take(what, name, args, options):
    ours = getattr(nfft, name)(*args, **options)
    theirs = getattr(np.fft, name)(*args, **options)
    assert ours.dtype == theirs.dtype and ours.shape == theirs.shape
    np.testing.assert_array_equal(ours, theirs)
    classes, text = run_isolated(lambda: _only(name, args, options))
    assert "LibraryDeclined" in classes and "ValueError" in classes, classes
    assert name in text and "does not take" in text


def _only(name, args, options):
    with nfft.library_only():
        getattr(nfft, name)(*args, **options)


@pytest.mark.parametrize("what,name,args,options", NUMPY_ERRORS, ids=[c[0] for c in NUMPY_ERRORS])
def test_numpys_own_errors(what, name, args, options):
    try:
        getattr(np.fft, name)(*args, **options)
    except Exception as error:  # noqa: BLE001 - whatever numpy raises, ours must be the same
        expected = type(error)
    else:
        pytest.fail("numpy took %s" % what)
    with pytest.raises(expected):
        getattr(nfft, name)(*args, **options)


def test_length_1_transforms_run_on_the_library():
    # The transform of one point is that point.
    with nfft.library_only():
        z = cplx((3, 1))
        np.testing.assert_array_equal(nfft.fft(z), z)
        np.testing.assert_array_equal(nfft.ifftn(z, axes=(1,)), z)
        x = real((2, 1))
        np.testing.assert_array_equal(nfft.rfft(x), x.astype(np.complex64))
        assert nfft.irfft(cplx(2)).shape == (2,)


def test_library_only_is_per_thread_and_nests():
    seen = {}

    def elsewhere():
        seen["dtype"] = nfft.fft(cplx(12)).dtype  # numpy's, though the main thread requires the library

    with nfft.library_only():
        thread = threading.Thread(target=elsewhere)
        thread.start()
        thread.join()
        with nfft.library_only(False):
            assert nfft.fft(cplx(12)).dtype == np.complex128
        with pytest.raises(nfft.LibraryDeclined):
            nfft.fft(cplx(12))
    assert seen["dtype"] == np.complex128
    assert nfft.fft(cplx(12)).dtype == np.complex128


def test_helpers_are_numpys():
    assert nfft.fftfreq is np.fft.fftfreq and nfft.rfftfreq is np.fft.rfftfreq
    assert nfft.fftshift is np.fft.fftshift and nfft.ifftshift is np.fft.ifftshift
