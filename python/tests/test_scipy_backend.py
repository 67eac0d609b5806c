"""halvozeb.scipy_fft under scipy.fft: what it handles agrees with scipy's
own float32 results; everything else falls back to scipy, on both sides of
each rule."""

import os
import time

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
RECORDS12 = np.zeros(9, [("a", np.float32), ("z", np.complex64)])
RECORDS16 = np.zeros(9, [("a", np.float32), ("b", np.float32), ("z", np.complex64)])
RECORDS12["z"] = RECORDS16["z"] = C9
MAPPED = np.memmap(__import__("tempfile").TemporaryFile(), np.float32, "w+", shape=(4, 16))
MAPPED[...] = real((4, 16))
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
    # Arrays the library cannot read as they lie are left to scipy, never
    # refused by the extension: a float32 array one byte off its alignment,
    # a complex64 field of a 12-byte record (aligned, a stride of 1.5
    # elements).
    ("aligned rfft", lambda: scipy_fft.rfft(np.frombuffer(bytes(68), np.float32, offset=4, count=16)),
     lambda: scipy_fft.rfft(np.frombuffer(bytes(65), np.float32, offset=1, count=16))),
    ("aligned rfft2", lambda: scipy_fft.rfft2(np.frombuffer(bytes(68), np.float32, offset=4, count=16).reshape(4, 4)),
     lambda: scipy_fft.rfft2(np.frombuffer(bytes(65), np.float32, offset=1, count=16).reshape(4, 4))),
    ("aligned rfftn", lambda: scipy_fft.rfftn(np.frombuffer(bytes(68), np.float32, offset=4, count=16).reshape(2, 8)),
     lambda: scipy_fft.rfftn(np.frombuffer(bytes(65), np.float32, offset=1, count=16).reshape(2, 8))),
    ("whole-element strides", lambda: scipy_fft.irfft(RECORDS16["z"]), lambda: scipy_fft.irfft(RECORDS12["z"])),
    ("a memory map", lambda: scipy_fft.rfft(MAPPED), lambda: scipy_fft.rfft(MAPPED.astype(np.float64))),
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


RESULT_LAYOUTS = [
    ("fft axis 0", lambda x=cplx((8, 6)): scipy_fft.fft(x, axis=0)),
    ("ifft axis 0", lambda x=cplx((4, 3, 5)): scipy_fft.ifft(x, axis=0)),
    ("rfft axis 0", lambda x=real((16, 3)): scipy_fft.rfft(x, axis=0)),
    ("rfft axis 1 of 3", lambda x=real((3, 8, 5)): scipy_fft.rfft(x, axis=1)),
    ("irfft axis 0", lambda x=cplx((9, 4)): scipy_fft.irfft(x, axis=0)),
    ("fft2", lambda x=cplx((8, 16)): scipy_fft.fft2(x)),
    ("ifft2", lambda x=cplx((8, 16)): scipy_fft.ifft2(x)),
    ("rfft2", lambda x=real((8, 16)): scipy_fft.rfft2(x)),
    ("irfft2", lambda x=cplx((8, 9)): scipy_fft.irfft2(x)),
    ("fftn axes (0, 2)", lambda x=cplx((4, 3, 8)): scipy_fft.fftn(x, axes=(0, 2))),
    ("rfftn axes (1, 0)", lambda x=real((4, 8, 3)): scipy_fft.rfftn(x, axes=(1, 0))),
    ("irfftn", lambda x=cplx((4, 8, 5)): scipy_fft.irfftn(x)),
    ("fft of a transposed view", lambda x=cplx((16, 4)).T: scipy_fft.fft(x)),
]


@pytest.mark.parametrize("what,call", RESULT_LAYOUTS, ids=[c[0] for c in RESULT_LAYOUTS])
def test_results_are_c_contiguous_as_scipys(what, call):
    ours, counter = under_backend(call)
    assert counter.handled and not counter.declined
    theirs = call()
    assert theirs.flags.c_contiguous
    assert ours.flags.c_contiguous, "%s: strides %s" % (what, ours.strides)
    assert ours.shape == theirs.shape and close_in_float32(ours, theirs, 64)


def test_a_memory_map_runs_and_gives_an_ndarray():
    ours, counter = under_backend(lambda: scipy_fft.rfft(MAPPED, axis=0))
    assert counter.handled == ["rfft"] and type(ours) is np.ndarray
    assert close_in_float32(ours, scipy_fft.rfft(np.asarray(MAPPED), axis=0), 4)


LENGTH_ONE = [
    ("fft", "fft", cplx((3, 1)), {}), ("ifft", "ifft", cplx(1), {}), ("rfft", "rfft", real((2, 1)), {}),
    ("irfft", "irfft", cplx(1), {"n": 1}), ("irfft of 2 bins", "irfft", cplx(2), {}),
    ("fft2", "fft2", cplx((1, 1)), {}), ("ifft2", "ifft2", cplx((1, 4)), {}), ("rfft2", "rfft2", real((1, 1)), {}),
    ("irfft2", "irfft2", cplx((1, 1)), {"s": (1, 1)}), ("fftn", "fftn", cplx((1, 1, 1)), {}),
    ("ifftn", "ifftn", cplx((4, 1)), {}), ("rfftn", "rfftn", real((1, 2)), {}),
    ("irfftn", "irfftn", cplx((1, 1)), {"s": (1, 1)}), ("n=1", "rfft", real(8), {"n": 1}),
]


@pytest.mark.parametrize("what,name,x,options", LENGTH_ONE, ids=[c[0] for c in LENGTH_ONE])
@pytest.mark.parametrize("norm", [None, "ortho", "forward"])
def test_length_1_transforms_run_on_the_library(what, name, x, options, norm):
    # 1 is a power of two: with the backend as the only one, the call must
    # not fall through to an error.
    function = getattr(scipy_fft, name)
    with scipy_fft.set_backend(backend, only=True):
        ours = function(x, norm=norm, **options)
    theirs = function(x, norm=norm, **options)
    assert ours.shape == theirs.shape and ours.dtype == theirs.dtype
    np.testing.assert_allclose(ours, theirs, rtol=1e-6, atol=1e-6)


@pytest.mark.parametrize("cpus", [1, 2, 7])
def test_negative_workers_count_as_scipy_counts(monkeypatch, cpus):
    # -1 is every CPU, -2 one fewer; a count that reaches 0 is scipy's to
    # refuse. What the backend asks the extension for is what scipy would use.
    seen = []
    split = halvozeb._core.rfft_rows
    monkeypatch.setattr(halvozeb._core, "rfft_rows", lambda rows, out, workers: (seen.append(workers),
                                                                               split(rows, out, 1))[1])
    monkeypatch.setattr(backend.os, "cpu_count", lambda: cpus)
    x = real((8, 16))
    with scipy_fft.set_backend(backend, only=True):
        scipy_fft.rfft(x, workers=-1)
        if cpus > 1:
            scipy_fft.rfft(x, workers=-2)
    assert seen == [cpus] + ([cpus - 1] if cpus > 1 else [])


def _threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


def _wait_for(condition, seconds=10.0):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


@starts_worker_threads
def test_worker_pool_takes_the_threads_asked_for_up_to_the_cpus_and_lets_idle_ones_end():
    core = halvozeb._core
    cpus = core.available_cpus()
    assert cpus == len(os.sched_getaffinity(0))
    kept = core.idle_seconds()
    x = real((64, 256))
    expected = scipy_fft.rfft(x)
    try:
        core.set_idle_seconds(0.01)
        assert _wait_for(lambda: core.pool_threads() == 0)
        alone = _threads_of_this_process()
        core.set_idle_seconds(600)
        # From an empty pool, workers=k runs k - 1 parts on k - 1 new threads
        # (the caller takes the first); more calls reuse them.
        for workers in sorted({min(2, cpus), min(3, cpus)}):
            assert close_in_float32(backend.rfft(x, workers=workers), expected, 256)
            assert core.pool_threads() == workers - 1, workers
            assert _threads_of_this_process() == alone + workers - 1
        # Far more than the CPUs: the pool stops one short of them.
        assert close_in_float32(backend.rfft(x, workers=1000), expected, 256)
        assert core.pool_threads() == cpus - 1
        assert _threads_of_this_process() == alone + cpus - 1
        # Idle threads end (and release their tables); the next call starts
        # new ones.
        core.set_idle_seconds(0.05)
        assert _wait_for(lambda: core.pool_threads() == 0 and _threads_of_this_process() == alone)
        assert close_in_float32(backend.rfft(x, workers=2), expected, 256)
    finally:
        core.set_idle_seconds(kept)


@starts_worker_threads
def test_calls_from_many_threads_share_the_capped_pool():
    from concurrent.futures import ThreadPoolExecutor
    x = real((32, 512))
    expected = scipy_fft.rfft(x)
    with ThreadPoolExecutor(8) as callers:
        results = list(callers.map(lambda _: backend.rfft(x, workers=16), range(32)))
    for result in results:
        np.testing.assert_array_equal(result, results[0])
    assert close_in_float32(results[0], expected, 512)
    assert halvozeb._core.pool_threads() <= halvozeb._core.available_cpus() - 1


def test_idle_time_is_checked():
    for bad in (-1.0, float("nan"), 1e9):
        classes, _ = run_isolated(lambda: halvozeb._core.set_idle_seconds(bad))
        assert "ValueError" in classes
