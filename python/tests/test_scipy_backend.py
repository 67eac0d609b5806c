"""halvozeb.scipy_fft under scipy.fft: what it handles agrees with scipy's
own float32 results; everything else falls back to scipy, on both sides of
each rule."""

import numpy as np
import pytest

scipy_fft = pytest.importorskip("scipy.fft")
signal = pytest.importorskip("scipy.signal")

import halvozeb._core  # noqa: E402
import halvozeb.scipy_fft as backend  # noqa: E402
from conftest import run_isolated, starts_worker_threads  # noqa: E402

EPS = np.finfo(np.float32).eps
rng = np.random.default_rng(18)


class Counting:
    """The backend behind a counter of the calls it took and declined."""

    __ua_domain__ = backend.__ua_domain__

    def __init__(self):
        self.handled = []
        self.declined = []

    def __ua_function__(self, method, args, kwargs):
        result = backend.__ua_function__(method, args, kwargs)
        (self.declined if result is NotImplemented else self.handled).append(method.__name__)
        return result


def under_backend(call):
    counter = Counting()
    with scipy_fft.set_backend(counter):
        result = call()
    return result, counter


def real(shape):
    return rng.standard_normal(shape).astype(np.float32)


def cplx(shape):
    return (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)).astype(np.complex64)


def relative_error(actual, expected):
    expected = np.asarray(expected, np.complex128)
    return np.abs(np.asarray(actual, np.complex128) - expected).max() / np.sqrt(np.mean(np.abs(expected) ** 2))


def close_in_float32(actual, expected, n):
    """Within 3 eps log2(n) of the result's rms (the rounding of two float32
    transforms, each within about eps log2 n)."""
    return relative_error(actual, expected) <= 3 * EPS * max(np.log2(n), 1)


# (function, input, keyword arguments, transformed points)
HANDLED = [
    ("fft", cplx((4, 256)), {}, 256),
    ("fft", real((4, 256)), {}, 256),
    ("ifft", cplx((4, 256)), {}, 256),
    ("fft", cplx((64, 3)), {"axis": 0}, 64),
    ("fft", cplx(100), {"n": 128}, 128),
    ("fft", cplx(300), {"n": 256}, 256),
    ("rfft", real((3, 1024)), {}, 1024),
    ("rfft", cplx((5, 256)).real, {}, 256),  # every other float, as scipy.signal hands them over
    ("rfft", real(1000), {"n": 1024}, 1024),
    ("rfft", real(1030), {"n": 1024}, 1024),
    ("rfft", real((16, 5)), {"axis": -2}, 16),
    ("irfft", cplx((3, 513)), {}, 1024),
    ("irfft", cplx(40), {"n": 64}, 64),
    ("irfft", cplx(20), {"n": 64}, 64),
    ("fft2", cplx((32, 64)), {}, 2048),
    ("ifft2", cplx((2, 32, 16)), {"axes": (0, 2)}, 32),
    ("fftn", cplx((8, 16, 4)), {}, 512),
    ("fftn", cplx((8, 12, 4)), {"s": (16, 4), "axes": (1, 2)}, 64),
    ("ifftn", cplx((8, 16)), {"s": (-1, 32)}, 256),
    ("rfft2", real((16, 32)), {}, 512),
    ("rfftn", real((4, 8, 16)), {}, 512),
    ("rfftn", real((4, 8, 16)), {"axes": (0, 1)}, 32),
    ("irfft2", cplx((16, 17)), {}, 512),
    ("irfftn", cplx((4, 8, 9)), {}, 512),
    ("irfftn", cplx((4, 8, 9)), {"s": (4, 8, 32)}, 1024),
]


@pytest.mark.parametrize("norm", [None, "backward", "ortho", "forward"])
@pytest.mark.parametrize("name,x,options,points", HANDLED,
                         ids=["%s-%d" % (h[0], k) for k, h in enumerate(HANDLED)])
def test_handled_calls_agree_with_scipy(name, x, options, points, norm):
    function = getattr(scipy_fft, name)
    expected = function(x, norm=norm, **options)
    before = x.copy()
    actual, counter = under_backend(lambda: function(x, norm=norm, overwrite_x=True, **options))
    assert counter.handled == [name] and counter.declined == []
    assert actual.dtype == expected.dtype and actual.shape == expected.shape
    assert close_in_float32(actual, expected, points), relative_error(actual, expected)
    np.testing.assert_array_equal(x, before)  # overwrite_x allows, does not require


@starts_worker_threads
@pytest.mark.parametrize("workers", [2, 4, -1])
@pytest.mark.parametrize("name,x", [("fft", cplx((37, 64))), ("ifft", cplx((5, 2, 128))), ("rfft", real((37, 256))),
                                    ("irfft", cplx((37, 129))), ("rfftn", real((8, 16, 32))),
                                    ("irfftn", cplx((8, 16, 17)))])
def test_workers_give_the_single_thread_result(name, x, workers):
    function = getattr(scipy_fft, name)
    one, _ = under_backend(lambda: function(x, workers=1))
    many, counter = under_backend(lambda: function(x, workers=workers))
    assert counter.handled == [name]
    np.testing.assert_array_equal(many, one)


@starts_worker_threads
def test_workers_from_the_scipy_context(monkeypatch):
    x = real((64, 256))
    one, _ = under_backend(lambda: scipy_fft.rfft(x, workers=1))
    seen = []
    split = halvozeb._core.rfft_rows
    monkeypatch.setattr(halvozeb._core, "rfft_rows", lambda rows, out, workers: (seen.append(workers),
                                                                               split(rows, out, workers))[1])
    with scipy_fft.set_workers(3):
        many, counter = under_backend(lambda: scipy_fft.rfft(x))
    assert counter.handled == ["rfft"] and seen == [3]
    np.testing.assert_array_equal(many, one)
    under_backend(lambda: scipy_fft.rfft(x))
    assert seen == [3, 1]


# Each rule, just on the handled side and just on the other: (what, call
# the backend takes, call it leaves to scipy).
R16, C16, R8, C8, C9 = real(16), cplx(16), real(8), cplx(8), cplx(9)
FALLBACKS = [
    ("float32 or float64", lambda: scipy_fft.fft(R16), lambda: scipy_fft.fft(R16.astype(np.float64))),
    ("complex64 or complex128", lambda: scipy_fft.ifft(C16), lambda: scipy_fft.ifft(C16.astype(complex))),
    ("float16", lambda: scipy_fft.rfft(R16), lambda: scipy_fft.rfft(R16.astype(np.float16))),
    ("power of two", lambda: scipy_fft.fft(C16), lambda: scipy_fft.fft(C16[:12])),
    ("n a power of two", lambda: scipy_fft.rfft(R16[:12], n=16), lambda: scipy_fft.rfft(R16, n=12)),
    ("irfft output length", lambda: scipy_fft.irfft(C9), lambda: scipy_fft.irfft(C9, n=15)),
    ("one of the axes", lambda: scipy_fft.fft2(C16.reshape(2, 8)), lambda: scipy_fft.fft2(C16[:12].reshape(2, 6))),
    ("s", lambda: scipy_fft.fftn(C16.reshape(2, 8), s=(4, 8)), lambda: scipy_fft.fftn(C16.reshape(2, 8), s=(6, 8))),
    ("real input to rfft", lambda: scipy_fft.rfft(R8), lambda: scipy_fft.rfft(C8)),
    ("an ndarray", lambda: scipy_fft.fft(C8), lambda: scipy_fft.fft([1.0] * 8)),
    ("no subclass", lambda: scipy_fft.fft(C8), lambda: scipy_fft.fft(np.ma.masked_array(C8))),
    ("no plan", lambda: scipy_fft.fft(C8, plan=None), lambda: scipy_fft.fft(C8, plan=object())),
    ("handled functions", lambda: scipy_fft.irfft(C9), lambda: scipy_fft.hfft(C9)),
    ("dct", lambda: scipy_fft.rfft(R8), lambda: scipy_fft.dct(R8)),
]


@pytest.mark.parametrize("what,taken,left", FALLBACKS, ids=[f[0] for f in FALLBACKS])
def test_fallback_rules_on_both_sides(what, taken, left):
    _, counter = under_backend(taken)
    assert counter.handled and not counter.declined
    expected_error = None
    try:
        expected = left()
    except Exception as error:  # noqa: BLE001 - scipy's own answer, whatever it is
        expected_error = type(error)
    if expected_error is None:
        actual, counter = under_backend(left)
        assert counter.declined and not counter.handled
        np.testing.assert_array_equal(actual, expected)  # scipy's own code ran
    else:
        with pytest.raises(expected_error):
            under_backend(left)


# Arguments scipy refuses: the backend declines, scipy raises its own error.
SCIPY_ERRORS = [
    ("norm", lambda: scipy_fft.fft(cplx(8), norm="bogus"), ValueError),
    ("workers 0", lambda: scipy_fft.fft(cplx(8), workers=0), ValueError),
    ("n 0", lambda: scipy_fft.rfft(real(8), n=0), ValueError),
    ("axis", lambda: scipy_fft.fft(cplx(8), axis=1), (ValueError, IndexError)),
    ("repeated axes", lambda: scipy_fft.fftn(cplx((8, 8)), axes=(0, 0)), ValueError),
    ("s and axes", lambda: scipy_fft.fftn(cplx((8, 8)), s=(8,), axes=(0, 1)), ValueError),
]


@pytest.mark.parametrize("what,call,error", SCIPY_ERRORS, ids=[e[0] for e in SCIPY_ERRORS])
def test_scipy_raises_its_own_errors(what, call, error):
    with pytest.raises(error):
        call()
    counter = Counting()
    with pytest.raises(error):
        with scipy_fft.set_backend(counter):
            call()
    assert not counter.handled


def spectral_cases(x):
    return {
        "welch": lambda: signal.welch(x, fs=48000, nperseg=1024),
        "welch density, hann 512": lambda: signal.welch(x, fs=8000, window="hann", nperseg=512, noverlap=256),
        "spectrogram": lambda: signal.spectrogram(x, fs=48000, nperseg=1024),
        "stft": lambda: signal.stft(x, fs=48000, nperseg=256, padded=False),
        "csd": lambda: signal.csd(x, x[::-1].copy(), nperseg=256),
    }


@pytest.mark.parametrize("case", ["welch", "welch density, hann 512", "spectrogram", "stft", "csd"])
def test_scipy_signal_runs_on_the_library(case):
    x = real(48000)
    call = spectral_cases(x)[case]
    expected = call()
    actual, counter = under_backend(call)
    assert counter.handled, "%s made no call the backend took" % case
    assert not counter.declined
    for a, e in zip(actual, expected):
        assert a.dtype == e.dtype and a.shape == e.shape
        assert relative_error(a, e) <= 3 * EPS * 10, (case, relative_error(a, e))


def test_istft_inverts_stft_under_the_backend():
    x = real(4096)
    _, _, Z = signal.stft(x, nperseg=256, padded=False)
    (_, back), counter = under_backend(lambda: signal.istft(Z, nperseg=256))
    assert counter.handled and not counter.declined
    np.testing.assert_allclose(back[:x.size], x, atol=30 * EPS * np.abs(x).max())
    (_, reference) = signal.istft(Z, nperseg=256)
    assert relative_error(back, reference) <= 3 * EPS * 8


def test_global_and_registered_backend():
    # As global backend, with scipy's registered for what it leaves; and
    # registered, before scipy's global one moved behind it.
    x = cplx(64)
    expected = scipy_fft.fft(x)

    def global_backend():
        counter = Counting()
        scipy_fft.set_global_backend(counter)
        scipy_fft.register_backend("scipy")
        np.testing.assert_allclose(scipy_fft.fft(x), expected, atol=1e-5 * 8)
        assert scipy_fft.fft(np.ones(12)).dtype == np.complex128
        assert counter.handled == ["fft"] and counter.declined == ["fft"]

    def registered():
        counter = Counting()
        scipy_fft.set_global_backend("scipy", try_last=True)
        scipy_fft.register_backend(counter)
        np.testing.assert_allclose(scipy_fft.fft(x), expected, atol=1e-5 * 8)
        assert scipy_fft.fft(np.ones(12)).dtype == np.complex128
        assert counter.handled == ["fft"] and counter.declined == ["fft"]

    for check in (global_backend, registered):
        classes, text = run_isolated(check)
        assert classes == (), "%s raised %s: %s" % (check.__name__, classes[0], text)
