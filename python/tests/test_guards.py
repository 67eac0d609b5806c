"""Guarded buffers: arrays cut out of larger ones with canary cells around
them, checked after each call, wherever a wrapper could let the library
write past the end of an array (a count taken from the wrong argument, a
row length taken for the whole array)."""

import numpy as np
import pytest

import halvozeb as zeb
from conftest import Guarded, assert_raises_isolated, run_isolated, starts_worker_threads

F = np.float32
C = np.complex64
N = 37  # not a multiple of any vector width, so every tail runs

# (name, dtype of the guarded array, call on it, expected contents after).
WRITES = [
    ("fill", F, lambda x: zeb.fill(x, 2.5), lambda: np.full(N, 2.5, F)),
    ("fill complex", C, lambda x: zeb.fill(x, 1 - 2j), lambda: np.full(N, 1 - 2j, C)),
    ("zero", C, lambda x: zeb.zero(x), lambda: np.zeros(N, C)),
    ("copy into", F, lambda x: zeb.copy(np.arange(N, dtype=F), x), lambda: np.arange(N, dtype=F)),
    ("add_", F, lambda x: zeb.add_(x, 1.0), lambda: np.full(N, 2.0, F)),
    ("sub_ vector", F, lambda x: zeb.sub_(x, np.full(N, 0.5, F)), lambda: np.full(N, 0.5, F)),
    ("mul_ vector", F, lambda x: zeb.mul_(x, np.full(N, 3.0, F)), lambda: np.full(N, 3.0, F)),
    ("mul_ complex", C, lambda x: zeb.mul_(x, np.full(N, 1j, C)), lambda: np.full(N, 1j, C)),
    ("log10_", F, lambda x: zeb.log10_(x), lambda: np.zeros(N, F)),
    ("exp_", F, lambda x: zeb.exp_(x), lambda: np.full(N, np.float32(np.e), F)),
    ("threshold_", F, lambda x: zeb.threshold_(x, 4.0), lambda: np.full(N, 4.0, F)),
    ("threshold_ int16", np.int16, lambda x: zeb.threshold_(x, 9), lambda: np.full(N, 9, np.int16)),
]


@pytest.mark.parametrize("name,dtype,call,expected", WRITES, ids=[w[0] for w in WRITES])
def test_writes_stay_inside_the_array(name, dtype, call, expected):
    guard = Guarded(N, dtype)
    call(guard.array)
    assert guard.intact(), "%s wrote outside its array" % name
    np.testing.assert_allclose(guard.array, expected(), rtol=1e-6)


# A second vector longer than the destination: the count must come from
# neither, the call is refused.
LONGER_OPERANDS = [
    ("copy", F, lambda x: zeb.copy(np.ones(N + 1, F), x)),
    ("copy complex", C, lambda x: zeb.copy(np.ones(N + 1, C), x)),
    ("sub_", F, lambda x: zeb.sub_(x, np.ones(N + 1, F))),
    ("mul_", F, lambda x: zeb.mul_(x, np.ones(N + 1, F))),
    ("mul_ complex", C, lambda x: zeb.mul_(x, np.ones(N + 1, C))),
]


@pytest.mark.parametrize("name,dtype,call", LONGER_OPERANDS, ids=[w[0] for w in LONGER_OPERANDS])
def test_longer_operand_is_refused_and_nothing_written(name, dtype, call):
    guard = Guarded(N, dtype)
    before = guard.whole.copy()

    def attempt():
        try:
            call(guard.array)
        finally:
            assert guard.intact() and np.array_equal(guard.whole, before), "written before the refusal"

    assert_raises_isolated(ValueError, attempt, match="differ in length")


@pytest.mark.parametrize("n", [1, 2, 8, 64, 1024])
def test_fft_rows_of_a_wider_array(n):
    # Rows of n points inside rows of n + 16: the transform of each row must
    # not reach the cells between them.
    rng = np.random.default_rng(n)
    wide = (rng.standard_normal((5, n + 16)) + 1j * rng.standard_normal((5, n + 16))).astype(C)
    edges = wide[:, n:].copy()
    rows = wide[:, :n]
    expected = zeb.fft(np.ascontiguousarray(rows))
    assert zeb.fft_(rows) is rows
    np.testing.assert_array_equal(wide[:, n:], edges)
    np.testing.assert_array_equal(rows, expected)


@pytest.mark.parametrize("axis", [0, 1])
def test_fft_and_window_along_an_axis_of_a_view(axis):
    guard = Guarded(8 * 16, C)
    grid = guard.array.reshape(8, 16)[:, ::2]  # 8 x 8, strided
    grid[...] = np.arange(64).reshape(8, 8) * (1 + 0.5j)
    expected = np.fft.fft(grid.astype(np.complex128), axis=axis)
    untouched = guard.array.reshape(8, 16)[:, 1::2].copy()
    zeb.fft_(grid, axis=axis)
    assert guard.intact()
    np.testing.assert_array_equal(guard.array.reshape(8, 16)[:, 1::2], untouched)
    assert np.abs(grid - expected).max() <= 1e-5 * np.abs(expected).max()
    zeb.hann_(grid, axis=axis)
    assert guard.intact()
    np.testing.assert_array_equal(guard.array.reshape(8, 16)[:, 1::2], untouched)


@pytest.mark.parametrize("call", [zeb.log10_, zeb.exp_, lambda x: zeb.fill(x, 1.0), lambda x: zeb.add_(x, 1.0)],
                         ids=["log10_", "exp_", "fill", "add_"])
def test_in_place_on_rows_of_a_wider_array_is_refused(call):
    # The element-wise calls take one contiguous block: a 2-D view of a
    # wider array is no such block and must not be walked as one.
    guard = Guarded(4 * 10, F)
    rows = guard.array.reshape(4, 10)[:, :8]
    before = guard.whole.copy()
    classes, text = run_isolated(lambda: call(rows))
    assert "ValueError" in classes and "contiguous" in text
    assert np.array_equal(guard.whole, before)


@pytest.mark.parametrize("kind", ["rfft", "irfft"])
def test_result_array_given_to_the_batched_real_transforms(kind):
    # The backend's threads hand each part of the rows its slice of the
    # result: it must be exactly the array the call would make.
    from halvozeb import _core

    rows = 3
    if kind == "rfft":
        x, shape, dtype = np.ones((rows, 16), F), (rows, 9), C
        call = lambda out: _core.rfft_rows(x, out)  # noqa: E731
    else:
        x, shape, dtype = np.ones((rows, 9), C), (rows, 16), F
        call = lambda out: _core.irfft_rows(x, 16, True, out)  # noqa: E731
    size = shape[0] * shape[1]
    guard = Guarded(size, dtype)
    out = guard.array.reshape(shape)
    assert call(out) is not None and guard.intact()
    np.testing.assert_array_equal(out, call(None))
    for wrong in (Guarded(size - shape[1], dtype).array.reshape(shape[0] - 1, shape[1]),
                  Guarded(size - shape[0], dtype).array.reshape(shape[0], shape[1] - 1)):
        assert_raises_isolated(ValueError, lambda: call(wrong), match="wrong shape")
    strided = np.zeros((shape[0], 2 * shape[1]), dtype)[:, ::2]
    assert_raises_isolated(ValueError, lambda: call(strided), match="contiguous")
    other = np.zeros(shape, F if dtype == C else C)
    assert_raises_isolated(TypeError, lambda: call(other))


@starts_worker_threads
@pytest.mark.parametrize("kind", ["fft", "rfft", "irfft"])
def test_worker_threads_split_rows_and_survive_fork(kind):
    from halvozeb import _core

    rng = np.random.default_rng(7)
    calls = {
        "fft": (lambda w: (lambda x: (_core.fft_rows(x, False, True, False, False, w), x)[1])(base_c.copy())),
        "rfft": lambda w: _core.rfft_rows(base_r, None, w),
        "irfft": lambda w: _core.irfft_rows(base_c[:, :33], 64, True, None, w),
    }
    base_c = (rng.standard_normal((37, 64)) + 1j * rng.standard_normal((37, 64))).astype(C)
    base_r = rng.standard_normal((37, 64)).astype(F)
    one = calls[kind](1)
    for workers in (2, 5, 37, 100):
        np.testing.assert_array_equal(calls[kind](workers), one)
    assert_raises_isolated(ValueError, lambda: calls[kind](0), match="workers")
    # A forked child has none of the parent's pool threads: it starts its own.
    classes, text = run_isolated(lambda: np.testing.assert_array_equal(calls[kind](4), one))
    assert classes == (), "%s: %s" % (classes[0] if classes else "", text)
