"""The wrappers against numpy references, and their checks: every invalid
call must raise in Python instead of reaching the library's default handler,
which would end the interpreter (so those calls run in a forked child)."""

import subprocess
import sys

import numpy as np
import pytest

import halvozeb as zeb
from conftest import EXPECTED_LIBRARY, assert_raises_isolated, run_isolated

rng = np.random.default_rng(20260)
# Lengths that cover the SSE tiers' heads, blocks, non-temporal paths and tails.
LENGTHS = [1, 3, 7, 8, 9, 31, 128, 129, 1031, 1032, 4105]


def random_real(n, low=-100.0, high=100.0):
    return rng.uniform(low, high, n).astype(np.float32)


def random_complex(n):
    return (random_real(n) + 1j * random_real(n)).astype(np.complex64)


def ulps(actual, expected):
    """Distance in units in the last place of float32, expected in float64."""
    expected32 = expected.astype(np.float32)
    spacing = np.spacing(np.abs(expected32)).astype(np.float64)
    return np.abs(actual.astype(np.float64) - expected) / spacing


def test_version_names_a_tier():
    v = zeb.version()
    assert (v.major, v.minor, v.build) == (4, 5, 0)
    assert v.library_name in ("zebgnl.lib", "zebs1l.lib", "zebs2l.lib")
    assert v.version_text == "4.5 "
    if EXPECTED_LIBRARY:
        assert v.library_name == EXPECTED_LIBRARY


@pytest.mark.parametrize("dtype", [np.float32, np.complex64])
def test_empty_gives_aligned_blocks(dtype):
    blocks = [zeb.empty(n, dtype) for n in (0, 1, 5, 1000)]
    for block, n in zip(blocks, (0, 1, 5, 1000)):
        assert block.dtype == dtype and block.size == n
        assert block.ctypes.data % 32 == 0
    blocks[-1][:] = 1  # writable
    del blocks


# ---- Fill, zero, copy: bit patterns -----------------------------------------

@pytest.mark.parametrize("n", LENGTHS)
def test_fill_zero_copy_move_bit_patterns(n):
    nan_payload = np.array([0x7FC12345], dtype=np.uint32).view(np.float32)[0]
    real = zeb.fill(np.empty(n, np.float32), nan_payload)
    assert (real.view(np.uint32) == 0x7FC12345).all()

    z = zeb.fill(np.empty(n, np.complex64), complex(-0.0, 2.5))
    assert (z.view(np.uint32)[0::2] == 0x80000000).all() and (z.imag == 2.5).all()
    zeb.zero(z)
    assert (z.view(np.uint32) == 0).all()  # +0, never -0

    source = random_real(n)
    source[0] = -0.0
    copied = zeb.copy(source)
    assert copied is not source and (copied.view(np.uint32) == source.view(np.uint32)).all()
    csource = random_complex(n)
    assert (zeb.copy(csource) == csource).all()
    assert zeb.copy(source, source) is source  # the same vector is allowed


# ---- Arithmetic: correctly rounded in every tier, so exact against numpy ----

@pytest.mark.parametrize("n", LENGTHS)
def test_real_arithmetic_matches_numpy_exactly(n):
    x = random_real(n)
    y = random_real(n)
    v = np.float32(3.7)
    cases = [
        (zeb.add(x, v), x + v),
        (zeb.sub(x, v), x - v),
        (zeb.mul(x, v), x * v),
        (zeb.sub(x, y), x - y),
        (zeb.mul(x, y), x * y),
    ]
    for actual, expected in cases:
        assert actual.dtype == np.float32
        np.testing.assert_array_equal(actual, expected)
    # The copy forms leave the input alone; the in-place forms return it.
    before = x.copy()
    zeb.mul(x, y)
    np.testing.assert_array_equal(x, before)
    assert zeb.mul_(x, x) is x
    np.testing.assert_array_equal(x, before * before)


@pytest.mark.parametrize("n", LENGTHS)
def test_complex_product_close_to_numpy(n):
    a = random_complex(n)
    b = random_complex(n)
    expected = a.astype(np.complex128) * b.astype(np.complex128)
    actual = zeb.mul(a, b)
    scale = np.abs(a).astype(np.float64) * np.abs(b)
    assert (np.abs(actual - expected) <= 4 * np.finfo(np.float32).eps * scale + 1e-30).all()


def test_complex_scalars():
    assert zeb.cadd(1 + 2j, 3 - 1j) == 4 + 1j
    assert zeb.cmul(1 + 2j, 3 - 1j) == 5 + 5j
    assert zeb.cmul(0.1 + 0.7j, -3 + 2j) == zeb.cmul(-3 + 2j, 0.1 + 0.7j)


# ---- FFT ------------------------------------------------------------------------

def bit_reversed(x):
    n = x.size
    order = n.bit_length() - 1
    indices = [int(format(i, "0%db" % order)[::-1], 2) if order else 0 for i in range(n)]
    return x[indices]


@pytest.mark.parametrize("order", [0, 1, 2, 5, 10, 11, 14, 15])
def test_fft_against_numpy(order):
    n = 1 << order
    x = random_complex(n)
    reference = np.fft.fft(x.astype(np.complex128))
    tolerance = 1e-5 * np.sqrt(np.sum(np.abs(reference) ** 2) / n) * max(order, 1)
    forward = zeb.fft(x)
    assert np.abs(forward - reference).max() <= tolerance

    back = zeb.fft(forward, inverse=True)
    assert np.abs(back - x).max() <= tolerance / max(n, 1) * 4 + 1e-5 * np.abs(x).max()
    unscaled = zeb.fft(forward, inverse=True, scale=False)
    np.testing.assert_array_equal(unscaled, back * np.float32(n))

    out_bitrev = zeb.fft(x, out_bitrev=True)
    assert np.abs(out_bitrev - bit_reversed(reference)).max() <= tolerance
    from_bitrev = zeb.fft(bit_reversed(x), in_bitrev=True)
    assert np.abs(from_bitrev - reference).max() <= tolerance


def test_fft_in_place_and_tables():
    x = random_complex(64)
    reference = zeb.fft(x)
    zeb.fft_init(6)
    assert zeb.fft_(x) is x
    np.testing.assert_array_equal(x, reference)
    zeb.fft_release(6)
    zeb.fft_release(6, out_bitrev=True)


# ---- Spectrum helpers --------------------------------------------------------

@pytest.mark.parametrize("n", LENGTHS)
def test_magnitude_against_numpy(n):
    x = random_complex(n)
    expected = np.abs(x.astype(np.complex128))
    # The SSE tiers' block roots: a Newton step after the estimate, about 2^-22.
    assert (ulps(zeb.magnitude(x), expected) <= 4).all()


@pytest.mark.parametrize("n", [3, 4, 5, 64, 640, 641, 1000])
def test_hann_against_the_window(n):
    x = random_complex(n)
    k = np.arange(n)
    window = 0.5 - 0.5 * np.cos(2 * np.pi * k / (n - 1))
    expected = x.astype(np.complex128) * window
    # The SSE tiers' short-window weights are within about 3e-4 of the exact ones.
    windowed = x.copy()
    assert zeb.hann_(windowed) is windowed
    assert (np.abs(windowed - expected) <= 4e-4 * np.abs(x) + 1e-6).all()
    generated = zeb.hann_window(n)
    assert generated.dtype == np.float32 and generated.shape == (n,)
    assert (np.abs(generated - window) <= 4e-4).all()
    # The generator gives the weights the multiply applies.
    np.testing.assert_array_equal(zeb.hann_(np.ones(n, np.complex64)).real, generated)


# ---- Elementary functions ------------------------------------------------------

@pytest.mark.parametrize("n", LENGTHS)
def test_log10_and_exp_against_numpy(n):
    # The SSE tiers' four-element loops work in single precision: within 7
    # and 6 units in the last place; tier 0 and single elements within one.
    positive = rng.uniform(1e-30, 1e30, n).astype(np.float32)
    assert (ulps(zeb.log10(positive), np.log10(positive.astype(np.float64))) <= 7).all()
    x = random_real(n, -80.0, 80.0)
    assert (ulps(zeb.exp(x), np.exp(x.astype(np.float64))) <= 6).all()


def test_elementary_special_values():
    with np.errstate(divide="ignore", invalid="ignore"):
        special = np.array([-1.0, 0.0, np.inf, 100.0], np.float32)
        result = zeb.log10(special)
    assert np.isnan(result[0]) and result[1] == -np.inf and result[2] == np.inf and result[3] == 2.0
    result = zeb.exp(np.array([-np.inf, np.inf, 0.0, 0.0], np.float32))
    np.testing.assert_array_equal(result, [0.0, np.inf, 1.0, 1.0])


# ---- Thresholds and extrema -------------------------------------------------------

@pytest.mark.parametrize("n", LENGTHS)
def test_thresholds_and_extrema_against_numpy(n):
    x = random_real(n)
    t = np.float32(12.5)
    np.testing.assert_array_equal(zeb.threshold(x, t, "lt"), np.maximum(x, t))
    np.testing.assert_array_equal(zeb.threshold(x, t, "gt"), np.minimum(x, t))
    w = rng.integers(-32768, 32767, n, dtype=np.int16)
    np.testing.assert_array_equal(zeb.threshold(w, -7, zeb.THRESH_LT), np.maximum(w, -7))
    np.testing.assert_array_equal(zeb.threshold(w, 300, zeb.THRESH_GT), np.minimum(w, 300))
    assert zeb.max(x) == x.max() and zeb.min(x) == x.min()


def test_threshold_floor_of_the_display_spectrum():
    x = np.array([0.0, 5.0, -3.0, 1e-10], np.float32)
    np.testing.assert_array_equal(zeb.threshold(x, 1e-10), np.float32([1e-10, 5, 1e-10, 1e-10]))


# ---- Float-to-integer conversion -------------------------------------------------

CONVERSIONS = [(bits, signed, rounding) for bits in (8, 16, 32) for signed in (True, False)
               for rounding in ("nearest", "zero", "down", "up")]


@pytest.mark.parametrize("bits,signed,rounding", CONVERSIONS)
def test_float_to_int_against_numpy(bits, signed, rounding):
    dtype = np.dtype("%sint%d" % ("" if signed else "u", bits))
    limits = np.iinfo(dtype)
    low = max(limits.min, -2.0**24) + 1
    high = min(limits.max, 2.0**24) - 1
    x = rng.uniform(low, high, 1000).astype(np.float32)
    x[:4] = [low + 0.5, high - 0.5, 2.5, 3.5]
    rounder = {"nearest": np.rint, "zero": np.trunc, "down": np.floor, "up": np.ceil}[rounding]
    expected = rounder(x.astype(np.float64)).astype(dtype)
    actual = zeb.float_to_int(x, bits, rounding, signed, report_overflow=True)
    assert actual.dtype == dtype
    np.testing.assert_array_equal(actual, expected)

    wide = np.array([1e10, -1e10, 5.0], np.float32)
    np.testing.assert_array_equal(zeb.float_to_int(wide, bits, rounding, signed, saturate=True),
                                  [limits.max, limits.min, 5])
    with pytest.raises(ValueError, match="outside"):
        zeb.float_to_int(wide, bits, rounding, signed, saturate=True, report_overflow=True)


def test_float_to_int_rounding_edges():
    x = np.array([2.5, 3.5, -2.5, -0.5, -128.5], np.float32)
    np.testing.assert_array_equal(zeb.float_to_int(x, 8), [2, 4, -2, 0, -128])
    with pytest.raises(ValueError):
        zeb.float_to_int(np.array([127.5], np.float32), 8, report_overflow=True)
    with pytest.raises(ValueError):
        zeb.float_to_int(np.array([np.nan], np.float32), 16, report_overflow=True)


# ---- Checks: raised in Python, the interpreter survives ----------------------------

EMPTY = np.empty(0, np.float32)
CEMPTY = np.empty(0, np.complex64)
REAL = np.ones(8, np.float32)
CPLX = np.ones(8, np.complex64)

INVALID_CALLS = [
    ("empty fft", ValueError, lambda: zeb.fft_(CEMPTY)),
    ("empty max", ValueError, lambda: zeb.max(EMPTY)),
    ("empty min", ValueError, lambda: zeb.min(EMPTY)),
    ("hann of 2", ValueError, lambda: zeb.hann_(np.ones(2, np.complex64))),
    ("fft of 12", ValueError, lambda: zeb.fft(np.ones(12, np.complex64))),
    ("fft both orders", ValueError, lambda: zeb.fft(CPLX, in_bitrev=True, out_bitrev=True)),
    ("fft_init order", ValueError, lambda: zeb.fft_init(31)),
    ("fft_release order", TypeError, lambda: zeb.fft_release(2.5)),
    ("bits 12", ValueError, lambda: zeb.float_to_int(REAL, 12)),
    ("rounding", ValueError, lambda: zeb.float_to_int(REAL, 8, "half-up")),
    ("relop", ValueError, lambda: zeb.threshold(REAL, 1.0, 2)),
    ("int16 threshold range", ValueError, lambda: zeb.threshold(np.ones(4, np.int16), 40000)),
    ("float64 in place", TypeError, lambda: zeb.log10_(np.ones(4))),
    ("list in place", TypeError, lambda: zeb.exp_([1.0, 2.0])),
    ("complex to real", TypeError, lambda: zeb.log10(CPLX)),
    ("real fft in place", TypeError, lambda: zeb.fft_(REAL)),
    ("read-only", ValueError, lambda: zeb.mul_(np.frombuffer(b"\0" * 16, np.float32), 2.0)),
    ("unaligned", ValueError, lambda: zeb.exp_(np.frombuffer(bytearray(17), np.float32, 4, 1))),
    ("lengths differ", ValueError, lambda: zeb.mul_(REAL.copy(), np.ones(4, np.float32))),
    ("partial overlap", ValueError, lambda: (lambda v: zeb.copy(v[:6], v[2:]))(np.ones(8, np.float32))),
    ("complex scalar for real", TypeError, lambda: zeb.add(REAL, 1j)),
    ("complex by scalar", TypeError, lambda: zeb.mul_(CPLX.copy(), 2.0)),
    ("negative block", ValueError, lambda: zeb.empty(-1)),
]


@pytest.mark.parametrize("what,error,call", INVALID_CALLS, ids=[c[0] for c in INVALID_CALLS])
def test_invalid_calls_raise(what, error, call):
    assert_raises_isolated(error, call)


def test_the_library_itself_ends_the_process_on_a_bad_count():
    """Why the checks above exist: the raw export with a count of 0 ends the
    interpreter with exit code 1 through the default handler."""
    code = ("import ctypes, numpy as np, halvozeb\n"
            "library = ctypes.CDLL('libHalvoZEB.so.4')  # the one the extension loaded\n"
            "x = np.ones(4, np.float32)\n"
            "library.zebsbSet(ctypes.c_float(1.0), ctypes.c_void_p(x.ctypes.data), 0)\n"
            "print('returned')\n")
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert result.returncode == 1
    assert "returned" not in result.stdout


# Element-wise functions follow numpy on empty and 0-d arrays: an empty
# result of the same shape (nothing reaches the library, which would report
# a count of 0), and for 0-d input numpy's scalar. (name, call, numpy's
# reference, input dtype, result dtype)
ELEMENTWISE_LIKE_NUMPY = [
    ("log10", zeb.log10, np.log10, np.float32, np.float32),
    ("exp", zeb.exp, np.exp, np.float32, np.float32),
    ("add", lambda x: zeb.add(x, 2.0), lambda x: x + 2, np.float32, np.float32),
    ("sub", lambda x: zeb.sub(x, 2.0), lambda x: x - 2, np.float32, np.float32),
    ("sub array", lambda x: zeb.sub(x, np.full(x.shape, 2, np.float32)), lambda x: x - 2, np.float32, np.float32),
    ("mul", lambda x: zeb.mul(x, 3.0), lambda x: x * 3, np.float32, np.float32),
    ("mul complex", lambda x: zeb.mul(x, np.full(x.shape, 1j, np.complex64)), lambda x: x * 1j, np.complex64,
     np.complex64),
    ("magnitude", zeb.magnitude, np.abs, np.complex64, np.float32),
    ("threshold", lambda x: zeb.threshold(x, 5.0), lambda x: np.maximum(x, 5), np.float32, np.float32),
    ("float_to_int", lambda x: zeb.float_to_int(x, 16), lambda x: np.rint(x).astype(np.int16), np.float32, np.int16),
]


@pytest.mark.parametrize("name,call,reference,dtype,result", ELEMENTWISE_LIKE_NUMPY,
                         ids=[c[0] for c in ELEMENTWISE_LIKE_NUMPY])
@pytest.mark.parametrize("shape", [(0,), (3, 0), (0, 4, 2)], ids=str)
def test_elementwise_on_empty_arrays_gives_empty_results(name, call, reference, dtype, result, shape):
    classes, text = run_isolated(lambda: call(np.ones(shape, dtype)))
    assert classes == (), "%s of an empty array raised %s: %s" % (name, classes[0], text)
    out = call(np.ones(shape, dtype))
    assert out.shape == shape and out.dtype == result


@pytest.mark.parametrize("name,call,reference,dtype,result", ELEMENTWISE_LIKE_NUMPY,
                         ids=[c[0] for c in ELEMENTWISE_LIKE_NUMPY])
def test_elementwise_on_0d_arrays_gives_numpys_result(name, call, reference, dtype, result):
    x = np.array(7.25 + (0.5j if np.dtype(dtype).kind == "c" else 0), dtype)
    out = call(x)
    assert np.ndim(out) == 0 and np.asarray(out).dtype == result
    np.testing.assert_allclose(np.asarray(out, np.complex128), reference(x.astype(np.complex128 if x.dtype.kind == "c"
                                                                                     else np.float64)), rtol=1e-6)


@pytest.mark.parametrize("call", [zeb.log10_, zeb.exp_, lambda x: zeb.add_(x, 1.0), lambda x: zeb.fill(x, 1.0),
                                  lambda x: zeb.threshold_(x, 1.0)], ids=["log10_", "exp_", "add_", "fill",
                                                                          "threshold_"])
def test_in_place_on_empty_and_0d_arrays(call):
    empty = np.ones((2, 0), np.float32)
    assert call(empty) is empty
    scalar = np.array(0.5, np.float32)
    assert call(scalar) is scalar and scalar.ndim == 0
    row = np.array([0.5], np.float32)
    call(row)
    assert scalar == row[0]


# Two arrays pair up by numpy's broadcasting rules; shapes that do not
# broadcast raise ValueError, never a pairing in memory order.
BROADCASTS = [
    ((2, 3), (3,)), ((2, 3), (2, 1)), ((2, 1), (1, 3)), ((4, 1, 3), (2, 1)), ((3,), (2, 3)), ((2, 3), ()),
]
NOT_BROADCASTING = [((2, 3), (3, 2)), ((2, 3), (2,)), ((4,), (5,)), ((2, 3), (4, 2, 3, 1))]


@pytest.mark.parametrize("name,call,op", [("sub", zeb.sub, np.subtract), ("mul", zeb.mul, np.multiply)])
@pytest.mark.parametrize("xs,ys", BROADCASTS, ids=str)
def test_two_arrays_broadcast_like_numpy(name, call, op, xs, ys):
    rng = np.random.default_rng(3)
    x = rng.standard_normal(xs).astype(np.float32)
    y = rng.standard_normal(ys).astype(np.float32)
    np.testing.assert_array_equal(call(x, y), op(x, y))


@pytest.mark.parametrize("name,call", [("sub", zeb.sub), ("mul", zeb.mul), ("sub_", zeb.sub_), ("mul_", zeb.mul_)])
@pytest.mark.parametrize("xs,ys", NOT_BROADCASTING, ids=str)
def test_shapes_that_do_not_broadcast_raise(name, call, xs, ys):
    x, y = np.ones(xs, np.float32), np.ones(ys, np.float32)
    assert_raises_isolated(ValueError, lambda: call(x, y), match="broadcast")


@pytest.mark.parametrize("xs,ys", [((2, 3), (3,)), ((2, 3), (2, 1)), ((2, 3), (1, 1))], ids=str)
def test_in_place_operands_broadcast_to_the_target(xs, ys):
    x = np.arange(6, dtype=np.float32).reshape(xs)
    y = (np.arange(int(np.prod(ys))) + 1).astype(np.float32).reshape(ys)
    expected = x - y
    assert zeb.sub_(x, y) is x
    np.testing.assert_array_equal(x, expected)
    # numpy's x -= y does not grow x either.
    assert_raises_isolated(ValueError, lambda: zeb.mul_(np.ones(3, np.float32), np.ones((2, 3), np.float32)),
                           match="broadcast")


def test_sub_of_transposed_shapes_is_no_pairing_in_memory_order():
    x = np.arange(6, dtype=np.float32).reshape(2, 3)
    y = np.arange(6, dtype=np.float32).reshape(3, 2)
    assert_raises_isolated(ValueError, lambda: zeb.sub(x, y))
    np.testing.assert_array_equal(zeb.sub(x, y.T), x - y.T)


# max and min along axes, as numpy's: (axis, keepdims).
REDUCTIONS = [(None, False), (0, False), (1, False), (-1, True), ((0, 2), False), ((2, 0), True), ((), False),
              ((0, 1, 2), True)]


@pytest.mark.parametrize("axis,keepdims", REDUCTIONS, ids=str)
@pytest.mark.parametrize("name,ours,numpys", [("max", zeb.max, np.max), ("min", zeb.min, np.min)])
def test_extrema_along_axes_like_numpy(name, ours, numpys, axis, keepdims):
    x = np.random.default_rng(5).standard_normal((3, 4, 5)).astype(np.float32)
    got = ours(x, axis=axis, keepdims=keepdims)
    want = numpys(x, axis=axis, keepdims=keepdims)
    assert np.shape(got) == np.shape(want) and np.asarray(got).dtype == np.float32
    np.testing.assert_array_equal(got, want)
    np.testing.assert_array_equal(ours(np.asfortranarray(x), axis=axis, keepdims=keepdims), want)


def test_extrema_edges_like_numpy():
    assert zeb.max(np.array(2.5, np.float32)) == 2.5 and zeb.min(np.float32(-1)) == -1
    assert zeb.max(np.ones((0, 3), np.float32), axis=1).shape == (0,)
    np.testing.assert_array_equal(zeb.min(np.ones((2, 0), np.float32), axis=0), np.ones(0))
    for call in (lambda: zeb.max(np.ones((2, 0), np.float32), axis=1), lambda: zeb.max(np.ones(0, np.float32)),
                 lambda: zeb.min(np.ones((3, 2), np.float32), axis=(0, 0))):
        assert_raises_isolated(ValueError, call)
    assert_raises_isolated(np.AxisError, lambda: zeb.max(np.ones((3, 2), np.float32), axis=2))
    assert_raises_isolated(TypeError, lambda: zeb.max(np.ones(3, np.float32), keepdims=1))


def test_documented_library_semantics_are_in_the_docstrings():
    # Where the library's own answer stands against numpy's, the function
    # says so where a user reads it.
    for function, words in ((zeb.max, ["nan, 1, 3", "NaN"]), (zeb.min, ["NaN"]),
                            (zeb.exp, ["87.0999985", "sign bit"]), (zeb.exp_, ["87.0999985", "sign bit"]),
                            (zeb.log10, ["-0", "subnormal"]), (zeb.log10_, ["-0", "subnormal"]),
                            (zeb.magnitude, ["inf + nan j"])):
        for word in words:
            assert word in function.__doc__, (function.__name__, word)
    # and the library does answer so on this processor's tier
    assert np.isnan(zeb.magnitude(np.array([complex(np.inf, np.nan)], np.complex64))[0])
    assert zeb.exp(np.array([87.5], np.float32))[0] == np.inf or zeb.version().library_name == "zebgnl.lib"


def test_documented_special_values_of_the_bound_tier():
    # What the docstrings say of each tier, on the tier this processor binds
    # (the emulated runs bind tiers 4 and 0).
    tier0 = zeb.version().library_name == "zebgnl.lib"
    for x in (np.float32([-0.0]), np.float32([-0.0, 1, 1, 1]), np.float32([1, 1, 1, 1, -0.0]),
              np.float32([-0.0, 0.0, -1.0, np.inf, np.nan])):
        log = zeb.log10(x)
        minus_zero = log[np.signbit(x) & (x == 0)]
        assert np.all(np.isnan(minus_zero) | (minus_zero == -np.inf))
    log = zeb.log10(np.float32([0.0, -1.0, np.inf, np.nan, 0.0, -1.0, np.inf, np.nan, 1e-40, 1e-40, 1e-40, 1e-40]))
    assert np.array_equal(log[:8], [-np.inf, np.nan, np.inf, np.nan] * 2, equal_nan=True)
    np.testing.assert_allclose(log[8:], np.log10(np.float64(1e-40)), rtol=1e-6)  # a group of four
    tiny = zeb.log10(np.float32([1e-40]))[0]
    assert tiny == -np.inf if tier0 else abs(tiny + 40) < 1e-4
    first, last = np.float32([np.nan, 1, 3]), np.float32([1, 3, np.nan])
    if tier0:
        assert np.isnan(zeb.max(first)) and zeb.max(last) == 3
    else:
        assert zeb.max(first) == 3 and np.isnan(zeb.max(last))
    assert zeb.min(first) == 1 and np.isnan(zeb.min(last))
    e = zeb.exp(np.float32([87.0999985, 87.09, np.nan, -np.nan]))
    assert np.isfinite(e[1]) and e[3] == 0
    if tier0:
        assert np.isfinite(e[0]) and e[2] == 0
    else:
        assert e[0] == np.inf and e[2] == np.inf


def test_copy_pairs_elements_by_shape_like_copyto():
    x = np.arange(6, dtype=np.float32).reshape(2, 3)
    assert_raises_isolated(ValueError, lambda: zeb.copy(x, np.empty((3, 2), np.float32)), match="broadcast")
    into = np.empty((2, 3), np.float32, order="F")
    assert zeb.copy(x, into) is into
    np.testing.assert_array_equal(into, x)
    rows = np.zeros((4, 3), np.float32)
    zeb.copy(np.float32([1, 2, 3]), rows[::2])
    np.testing.assert_array_equal(rows, [[1, 2, 3], [0, 0, 0], [1, 2, 3], [0, 0, 0]])
    payload = np.array([0x7FC01234, 0xFF800001], np.uint32).view(np.float32)  # NaN payloads, bit for bit
    into = np.empty((2, 2), np.float32)
    zeb.copy(payload, into.T)
    np.testing.assert_array_equal(into.T.view(np.uint32), np.broadcast_to(payload.view(np.uint32), (2, 2)))
