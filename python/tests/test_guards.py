"""Guarded buffers: arrays cut out of larger ones with canary cells around
them, checked after each call, wherever a wrapper could let the library
write past the end of an array (a count taken from the wrong argument, a
row length taken for the whole array)."""

import numpy as np
from numpy.lib.stride_tricks import as_strided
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
# neither, the call is refused by numpy's broadcasting rule.
LONGER_OPERANDS = [
    ("copy", F, lambda x: zeb.copy(np.ones(N + 1, F), x), "broadcast"),
    ("copy complex", C, lambda x: zeb.copy(np.ones(N + 1, C), x), "broadcast"),
    ("sub_", F, lambda x: zeb.sub_(x, np.ones(N + 1, F)), "broadcast"),
    ("mul_", F, lambda x: zeb.mul_(x, np.ones(N + 1, F)), "broadcast"),
    ("mul_ complex", C, lambda x: zeb.mul_(x, np.ones(N + 1, C)), "broadcast"),
]


@pytest.mark.parametrize("name,dtype,call,says", LONGER_OPERANDS, ids=[w[0] for w in LONGER_OPERANDS])
def test_longer_operand_is_refused_and_nothing_written(name, dtype, call, says):
    guard = Guarded(N, dtype)
    before = guard.whole.copy()

    def attempt():
        try:
            call(guard.array)
        finally:
            assert guard.intact() and np.array_equal(guard.whole, before), "written before the refusal"

    assert_raises_isolated(ValueError, attempt, match=says)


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


IN_PLACE_ON_VIEWS = [
    ("log10_", zeb.log10_, np.log10),
    ("exp_", zeb.exp_, np.exp),
    ("fill", lambda x: zeb.fill(x, 1.0), lambda x: np.ones_like(x)),
    ("add_", lambda x: zeb.add_(x, 1.0), lambda x: x + 1),
    ("sub_ array", lambda x: zeb.sub_(x, np.arange(8, dtype=F)), lambda x: x - np.arange(8)),
    ("mul_ column", lambda x: zeb.mul_(x, np.arange(4, dtype=F)[:, None]), lambda x: x * np.arange(4)[:, None]),
    ("threshold_", lambda x: zeb.threshold_(x, 5.0), lambda x: np.maximum(x, 5)),
]


@pytest.mark.parametrize("layout", ["rows of a wider array", "fortran", "transposed rows"])
@pytest.mark.parametrize("name,call,reference", IN_PLACE_ON_VIEWS, ids=[c[0] for c in IN_PLACE_ON_VIEWS])
def test_in_place_on_views_changes_exactly_their_elements(name, call, reference, layout):
    # The element-wise calls take one contiguous block: a view that is no
    # such block is worked through its own elements (as numpy's in-place
    # operators do), never walked as the block it lies in.
    guard = Guarded(4 * 10, F)
    guard.array[...] = np.arange(1, 41)
    grid = guard.array.reshape(4, 10)
    if layout == "rows of a wider array":
        view, rest = grid[:, :8], grid[:, 8:]
    elif layout == "fortran":
        view, rest = guard.array[:32].reshape(8, 4).T, guard.array[32:]
        assert view.flags.f_contiguous and not view.flags.c_contiguous
    else:
        view, rest = grid[:, 8:0:-1], grid[:, ::9]
    before, others = view.astype(np.float64), rest.copy()
    assert call(view) is view
    assert guard.intact()
    np.testing.assert_array_equal(rest, others)
    np.testing.assert_allclose(view, reference(before).astype(F), rtol=2e-6)


ALIASED = [
    ("overlapping rows", lambda buffer: as_strided(buffer, (8, 8), (buffer.itemsize, buffer.itemsize))),
    ("zero stride", lambda buffer: as_strided(buffer, (4, 8), (0, buffer.itemsize))),
    ("half-element stride", lambda buffer: as_strided(buffer, (8,), (buffer.itemsize // 2,))),
    ("interleaved axes that meet", lambda buffer: as_strided(buffer, (3, 4), (2 * buffer.itemsize, buffer.itemsize))),
]
IN_PLACE = [
    ("fft_", C, zeb.fft_),
    ("fft_ along axis 0", C, lambda x: zeb.fft_(x, axis=0)),
    ("hann_", C, zeb.hann_),
    ("log10_", F, zeb.log10_),
    ("exp_", F, zeb.exp_),
    ("add_", F, lambda x: zeb.add_(x, 1.0)),
    ("sub_", F, lambda x: zeb.sub_(x, 1.0)),
    ("mul_", F, lambda x: zeb.mul_(x, 2.0)),
    ("mul_ complex", C, lambda x: zeb.mul_(x, np.ones(x.shape, C))),
    ("threshold_", F, lambda x: zeb.threshold_(x, 0.5)),
    ("fill", F, lambda x: zeb.fill(x, 2.0)),
    ("zero", C, zeb.zero),
    ("copy into", F, lambda x: zeb.copy(np.ones(x.shape, F), x)),
]


@pytest.mark.parametrize("name,dtype,call", IN_PLACE, ids=[c[0] for c in IN_PLACE])
@pytest.mark.parametrize("how,alias", ALIASED, ids=[a[0] for a in ALIASED])
def test_in_place_refuses_arrays_whose_elements_alias(name, dtype, call, how, alias):
    # A writable view whose elements share memory: a transform of
    # overlapping rows would read samples it has already written.
    buffer = np.arange(1, 81).astype(dtype)
    before = buffer.copy()
    x = alias(buffer)
    assert_raises_isolated(ValueError, lambda: call(x), match="alias")
    np.testing.assert_array_equal(buffer, before)


@pytest.mark.parametrize("shape,strides", [((3, 4), (16, 4)), ((3, 2), (8, 12)), ((2, 3, 2), (48, 8, 4)),
                                           ((4,), (-4,)), ((2, 2), (4, 8))],
                         ids=["rows apart", "interleaved apart", "3-d gaps", "reversed", "fortran"])
def test_in_place_takes_views_whose_elements_stay_apart(shape, strides):
    # Strides that pass no simple ordering test can still keep every
    # element apart: those arrays work.
    buffer = np.arange(1, 65, dtype=F)
    start = 32 if strides[0] < 0 else 0
    x = as_strided(buffer[start:], shape, strides)
    expected = x.astype(np.float64) + 1
    zeb.add_(x, 1.0)
    np.testing.assert_array_equal(x, expected.astype(F))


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
