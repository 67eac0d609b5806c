"""Every documented limit of every function, tried just inside (the call
works) and just outside (it raises, and the library is never reached). The
calls run in a forked child: a check that regressed would let the library's
default handler end the process, which fails that one case."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

import halvozeb as zeb
from conftest import EXPECTED_LIBRARY, assert_raises_isolated, run_isolated, starts_worker_threads

F = np.float32
C = np.complex64


def real(n):
    return np.arange(1, n + 1, dtype=F)


def cplx(n):
    return (np.arange(1, n + 1) + 1j).astype(C)


def bins(m):
    return np.ones(m, C)


# (limit, call just inside, call just outside, error outside). The inside
# call must return; most also check their result.
EDGES = [
    # A count of 1 reaches the library; a count of 0 would be reported.
    # (Element-wise functions return empty results for empty arrays
    # without a call; test_halvozeb tries those.)
    ("max count", lambda: zeb.max(real(1)), lambda: zeb.max(real(0)), ValueError),
    ("min count", lambda: zeb.min(real(1)), lambda: zeb.min(real(0)), ValueError),
    # Transform lengths: powers of two from 1; the window from 3 points.
    ("fft length 1", lambda: zeb.fft(cplx(1)), lambda: zeb.fft(cplx(0)), ValueError),
    ("fft_ length 1", lambda: zeb.fft_(cplx(1)), lambda: zeb.fft_(cplx(0)), ValueError),
    ("fft power of two below", lambda: zeb.fft(cplx(1024)), lambda: zeb.fft(cplx(1023)), ValueError),
    ("fft power of two above", lambda: zeb.fft(cplx(1024)), lambda: zeb.fft(cplx(1025)), ValueError),
    ("fft_ rows", lambda: zeb.fft_(np.ones((3, 8), C)), lambda: zeb.fft_(np.ones((3, 6), C)), ValueError),
    ("rfft length 1", lambda: zeb.rfft(real(1)), lambda: zeb.rfft(real(0)), ValueError),
    ("rfft length 2", lambda: zeb.rfft(real(2)), lambda: zeb.rfft(real(3)), ValueError),
    ("rfft power of two", lambda: zeb.rfft(real(64)), lambda: zeb.rfft(real(96)), ValueError),
    ("irfft bins for n", lambda: zeb.irfft(bins(5), n=8), lambda: zeb.irfft(bins(4), n=8), ValueError),
    ("irfft bins beyond n", lambda: zeb.irfft(bins(5), n=8), lambda: zeb.irfft(bins(6), n=8), ValueError),
    ("irfft default n", lambda: zeb.irfft(bins(2)), lambda: zeb.irfft(bins(1)), ValueError),
    ("irfft n power of two", lambda: zeb.irfft(bins(3), n=4), lambda: zeb.irfft(bins(4), n=6), ValueError),
    ("irfft n of 1", lambda: zeb.irfft(bins(1), n=1), lambda: zeb.irfft(bins(1), n=0), ValueError),
    ("hann_ length", lambda: zeb.hann_(cplx(3)), lambda: zeb.hann_(cplx(2)), ValueError),
    ("hann_ rows", lambda: zeb.hann_(np.ones((4, 3), C)), lambda: zeb.hann_(np.ones((4, 2), C)), ValueError),
    ("hann_ along axis 0", lambda: zeb.hann_(np.ones((3, 2), C), axis=0),
     lambda: zeb.hann_(np.ones((2, 3), C), axis=0), ValueError),
    ("hann_window length", lambda: zeb.hann_window(3), lambda: zeb.hann_window(2), ValueError),
    # Table orders 0..30.
    ("fft_init order low", lambda: zeb.fft_init(0), lambda: zeb.fft_init(-1), ValueError),
    ("fft_init order high", lambda: zeb.fft_init(16), lambda: zeb.fft_init(31), ValueError),
    ("fft_release order low", lambda: zeb.fft_release(0), lambda: zeb.fft_release(-1), ValueError),
    ("fft_release order high", lambda: zeb.fft_release(30), lambda: zeb.fft_release(31), ValueError),
    # Blocks: n * size + 36 must fit a signed 32-bit count.
    ("empty low", lambda: zeb.empty(0), lambda: zeb.empty(-1), ValueError),
    ("empty float32 high", lambda: zeb.empty((2**31 - 37) // 4), lambda: zeb.empty((2**31 - 37) // 4 + 1),
     ValueError),
    ("empty complex64 high", lambda: zeb.empty((2**31 - 37) // 8, C), lambda: zeb.empty((2**31 - 37) // 8 + 1, C),
     ValueError),
    # Equal lengths, and a second vector that is the destination or apart from it.
    ("copy lengths", lambda: zeb.copy(real(4), real(4)), lambda: zeb.copy(real(4), real(5)), ValueError),
    ("copy shorter dst", lambda: zeb.copy(real(4), real(4)), lambda: zeb.copy(real(4), real(3)), ValueError),
    ("sub_ lengths", lambda: zeb.sub_(real(4), real(4)), lambda: zeb.sub_(real(4), real(5)), ValueError),
    ("mul_ lengths", lambda: zeb.mul_(real(4), real(4)), lambda: zeb.mul_(real(4), real(3)), ValueError),
    ("mul_ complex lengths", lambda: zeb.mul_(cplx(4), cplx(4)), lambda: zeb.mul_(cplx(4), cplx(5)),
     ValueError),
    ("copy adjacent or overlapping", lambda: (lambda v: zeb.copy(v[:4], v[4:]))(real(8)),
     lambda: (lambda v: zeb.copy(v[:4], v[3:7]))(real(8)), ValueError),
    ("copy overlapping from below", lambda: (lambda v: zeb.copy(v[4:], v[:4]))(real(8)),
     lambda: (lambda v: zeb.copy(v[3:7], v[:4]))(real(8)), ValueError),
    ("sub_ adjacent or overlapping", lambda: (lambda v: zeb.sub_(v[:4], v[4:]))(real(8)),
     lambda: (lambda v: zeb.sub_(v[:4], v[1:5]))(real(8)), ValueError),
    ("mul_ same or overlapping", lambda: (lambda v: zeb.mul_(v, v))(real(8)),
     lambda: (lambda v: zeb.mul_(v[1:], v[:-1]))(real(8)), ValueError),
    ("mul_ complex adjacent or overlapping", lambda: (lambda v: zeb.mul_(v[:4], v[4:]))(cplx(8)),
     lambda: (lambda v: zeb.mul_(v[:4], v[3:7]))(cplx(8)), ValueError),
    # Integer thresholds in the int16 range.
    ("int16 threshold high", lambda: zeb.threshold(np.ones(4, np.int16), 32767),
     lambda: zeb.threshold(np.ones(4, np.int16), 32768), ValueError),
    ("int16 threshold low", lambda: zeb.threshold(np.ones(4, np.int16), -32768),
     lambda: zeb.threshold(np.ones(4, np.int16), -32769), ValueError),
    # Axes from -ndim to ndim - 1.
    ("fft axis high", lambda: zeb.fft(np.ones((2, 4), C), axis=1), lambda: zeb.fft(np.ones((2, 4), C), axis=2),
     np.AxisError),
    ("fft axis low", lambda: zeb.fft(np.ones((2, 4), C), axis=-2), lambda: zeb.fft(np.ones((2, 4), C), axis=-3),
     np.AxisError),
    ("fft_ axis high", lambda: zeb.fft_(np.ones((2, 4), C), axis=1),
     lambda: zeb.fft_(np.ones((2, 4), C), axis=2), np.AxisError),
    ("rfft axis high", lambda: zeb.rfft(np.ones((4, 2), F), axis=1),
     lambda: zeb.rfft(np.ones((4, 2), F), axis=2), np.AxisError),
    ("irfft axis low", lambda: zeb.irfft(np.ones((3, 2), C), axis=-2),
     lambda: zeb.irfft(np.ones((3, 2), C), axis=-3), np.AxisError),
    ("hann_ axis high", lambda: zeb.hann_(np.ones((3, 3), C), axis=1),
     lambda: zeb.hann_(np.ones((3, 3), C), axis=2), np.AxisError),
    ("axis an integer", lambda: zeb.fft(cplx(4), axis=np.int64(0)), lambda: zeb.fft(cplx(4), axis=0.0),
     TypeError),
    ("axis not a flag", lambda: zeb.fft(cplx(4), axis=0), lambda: zeb.fft(cplx(4), axis=False), TypeError),
    # Dimensions: a transform needs an axis.
    ("fft dimensions", lambda: zeb.fft(np.ones((1, 1), C)), lambda: zeb.fft(np.ones((), C)), ValueError),
    # Float-to-integer widths and rounding names.
    ("float_to_int bits 8", lambda: zeb.float_to_int(real(2), 8), lambda: zeb.float_to_int(real(2), 7),
     ValueError),
    ("float_to_int bits 16", lambda: zeb.float_to_int(real(2), 16), lambda: zeb.float_to_int(real(2), 17),
     ValueError),
    ("float_to_int bits 32", lambda: zeb.float_to_int(real(2), 32), lambda: zeb.float_to_int(real(2), 64),
     ValueError),
    ("float_to_int bits not a flag", lambda: zeb.float_to_int(real(2), 8), lambda: zeb.float_to_int(real(2), True),
     ValueError),
    ("float_to_int rounding", lambda: zeb.float_to_int(real(2), 8, "up"),
     lambda: zeb.float_to_int(real(2), 8, "ceiling"), ValueError),
    ("threshold relop", lambda: zeb.threshold(real(2), 1.0, zeb.THRESH_GT),
     lambda: zeb.threshold(real(2), 1.0, 2), ValueError),
    ("threshold relop name", lambda: zeb.threshold(real(2), 1.0, "gt"),
     lambda: zeb.threshold(real(2), 1.0, "ge"), ValueError),
    ("threshold relop not a flag", lambda: zeb.threshold(real(2), 1.0, 1),
     lambda: zeb.threshold(real(2), 1.0, True), ValueError),
]

# Flags are True or False: (call with the flag given as True, the same with
# a truthy value that is no bool).
FLAGS = [
    ("fft inverse", lambda v: zeb.fft(cplx(4), inverse=v)),
    ("fft scale", lambda v: zeb.fft(cplx(4), inverse=True, scale=v)),
    ("fft in_bitrev", lambda v: zeb.fft(cplx(4), in_bitrev=v)),
    ("fft out_bitrev", lambda v: zeb.fft(cplx(4), out_bitrev=v)),
    ("fft convert", lambda v: zeb.fft(cplx(4), convert=v)),
    ("fft_ inverse", lambda v: zeb.fft_(cplx(4), inverse=v)),
    ("fft_ scale", lambda v: zeb.fft_(cplx(4), scale=v)),
    ("rfft convert", lambda v: zeb.rfft(real(4), convert=v)),
    ("irfft scale", lambda v: zeb.irfft(bins(3), scale=v)),
    ("fft_init out_bitrev", lambda v: zeb.fft_init(3, out_bitrev=v)),
    ("fft_release out_bitrev", lambda v: zeb.fft_release(3, out_bitrev=v)),
    ("float_to_int signed", lambda v: zeb.float_to_int(real(2), 8, signed=v)),
    ("float_to_int saturate", lambda v: zeb.float_to_int(real(2), 8, saturate=v)),
    ("float_to_int report_overflow", lambda v: zeb.float_to_int(real(2), 8, report_overflow=v)),
    ("log10 convert", lambda v: zeb.log10(real(2), convert=v)),
    ("max convert", lambda v: zeb.max(real(2), convert=v)),
    ("magnitude convert", lambda v: zeb.magnitude(cplx(2), convert=v)),
]


# One element is the least count that reaches the library (empty arrays
# give empty results without a call, see test_halvozeb).
ONE_ELEMENT = [
    ("fill real", lambda: zeb.fill(real(1), 2.0), [2.0]),
    ("fill complex", lambda: zeb.fill(cplx(1), 2j), [2j]),
    ("zero", lambda: zeb.zero(cplx(1)), [0]),
    ("copy", lambda: zeb.copy(real(1)), [1.0]),
    ("copy complex", lambda: zeb.copy(cplx(1)), [1 + 1j]),
    ("add_", lambda: zeb.add_(real(1), 1.0), [2.0]),
    ("sub_", lambda: zeb.sub_(real(1), 1.0), [0.0]),
    ("sub_ vector", lambda: zeb.sub_(real(1), real(1)), [0.0]),
    ("mul_", lambda: zeb.mul_(real(1), 2.0), [2.0]),
    ("mul_ vector", lambda: zeb.mul_(real(1), real(1)), [1.0]),
    ("mul_ complex", lambda: zeb.mul_(cplx(1), cplx(1)), [2j]),
    ("add", lambda: zeb.add(real(1), 1.0), [2.0]),
    ("mul", lambda: zeb.mul(cplx(1), cplx(1)), [2j]),
    ("magnitude", lambda: zeb.magnitude(cplx(1)), [np.sqrt(2)]),
    ("log10_", lambda: zeb.log10_(real(1)), [0.0]),
    ("exp_", lambda: zeb.exp_(real(1)), [np.e]),
    ("log10", lambda: zeb.log10(real(1)), [0.0]),
    ("exp", lambda: zeb.exp(real(1)), [np.e]),
    ("threshold", lambda: zeb.threshold_(real(1), 1.5), [1.5]),
    ("threshold int16", lambda: zeb.threshold_(np.ones(1, np.int16), 3), [3]),
    ("float_to_int", lambda: zeb.float_to_int(real(1), 8), [1]),
]


@pytest.mark.parametrize("what,call,expected", ONE_ELEMENT, ids=[e[0] for e in ONE_ELEMENT])
def test_one_element_reaches_the_library(what, call, expected):
    classes, text = run_isolated(call)
    assert classes == (), "one element raised %s: %s" % (classes[0], text)
    np.testing.assert_allclose(call(), expected, rtol=1e-6)


@pytest.mark.parametrize("what,inside,outside,error", EDGES, ids=[e[0] for e in EDGES])
def test_limit_inside_works_outside_raises(what, inside, outside, error):
    classes, text = run_isolated(inside)
    assert classes == (), "just inside the limit raised %s: %s" % (classes[0], text)
    assert_raises_isolated(error, outside)


@pytest.mark.parametrize("what,call", FLAGS, ids=[f[0] for f in FLAGS])
@pytest.mark.parametrize("truthy", ["yes", 1, None, np.float32(1)], ids=["str", "int", "None", "float32"])
def test_flags_take_only_booleans(what, call, truthy):
    for value in (True, False, np.bool_(True)):
        classes, text = run_isolated(lambda: call(value))
        assert classes == (), "%s=%r raised %s: %s" % (what, value, classes[0], text)
    assert_raises_isolated(TypeError, lambda: call(truthy), match="True or False")


# float_to_int(report_overflow=True) raises for an element outside the
# range after rounding: (bits, signed, rounding, largest inside, smallest
# outside above, smallest inside, largest outside below).
OVERFLOW_EDGES = [
    (8, True, "nearest", 127.49, 127.5, -128.5, -128.51),
    (8, True, "zero", 127.99, 128.0, -128.99, -129.0),
    (8, True, "down", 127.99, 128.0, -128.0, -128.01),
    (8, True, "up", 127.0, 127.01, -128.99, -129.0),
    (8, False, "nearest", 255.49, 255.5, -0.5, -0.51),
    (8, False, "zero", 255.99, 256.0, -0.99, -1.0),
    (16, True, "nearest", 32767.49, 32767.5, -32768.5, -32768.51),
    (16, False, "up", 65535.0, 65535.01, -0.99, -1.0),
    (32, True, "nearest", 2147483520.0, 2147483648.0, -2147483648.0, -2147483904.0),
    (32, False, "down", 4294967040.0, 4294967296.0, 0.0, -0.01),
]


@pytest.mark.parametrize("bits,signed,rounding,top,above,bottom,below", OVERFLOW_EDGES,
                         ids=["%d%s-%s" % (e[0], "s" if e[1] else "u", e[2]) for e in OVERFLOW_EDGES])
def test_overflow_report_edges(bits, signed, rounding, top, above, bottom, below):
    inside = np.array([top, bottom], F)
    converted = zeb.float_to_int(inside, bits, rounding, signed, report_overflow=True)
    rounder = {"nearest": np.rint, "zero": np.trunc, "down": np.floor, "up": np.ceil}[rounding]
    np.testing.assert_array_equal(converted, rounder(inside.astype(np.float64)))
    for value in (above, below, np.nan):
        x = np.array([1.0, value], F)
        assert_raises_isolated(ValueError, lambda: zeb.float_to_int(x, bits, rounding, signed,
                                                                    report_overflow=True), match="x[1]")


# Arrays longer than a signed 32-bit count: refused by the count check
# itself (the message says so), before the array is copied or walked.
LONG = np.broadcast_to(F(0), (2**31,))
CLONG = np.broadcast_to(C(0), (2**31,))
TOO_LONG = [
    ("max", lambda: zeb.max(LONG)),
    ("min", lambda: zeb.min(LONG)),
    ("magnitude", lambda: zeb.magnitude(CLONG)),
    ("copy", lambda: zeb.copy(LONG)),
    ("float_to_int", lambda: zeb.float_to_int(LONG, 8)),
    ("log10_", lambda: zeb.log10_(LONG)),
    ("exp_", lambda: zeb.exp_(LONG)),
    ("fill", lambda: zeb.fill(LONG, 1.0)),
    ("zero", lambda: zeb.zero(CLONG)),
    ("add_", lambda: zeb.add_(LONG, 1.0)),
    ("mul_", lambda: zeb.mul_(LONG, LONG)),
    ("threshold_", lambda: zeb.threshold_(LONG, 1.0)),
]


@pytest.mark.parametrize("what,call", TOO_LONG, ids=[t[0] for t in TOO_LONG])
def test_count_beyond_32_bits_is_refused(what, call):
    assert_raises_isolated(ValueError, call, match="32-bit count")


LONGEST = [
    ("fft", lambda: zeb.fft(CLONG)),
    ("fft along axis 0", lambda: zeb.fft(np.broadcast_to(C(0), (2**31, 2)), axis=0)),
    ("rfft", lambda: zeb.rfft(LONG)),
    ("irfft", lambda: zeb.irfft(np.broadcast_to(C(0), (2**30 + 1,)))),
]


@pytest.mark.parametrize("what,call", LONGEST, ids=[t[0] for t in LONGEST])
def test_transform_beyond_2_30_points_is_refused(what, call):
    # 2^30 points (8 GiB) is the longest; 2^31, the next power of two, is
    # refused before anything is copied.
    assert_raises_isolated(ValueError, call, match="beyond 2^30")


@pytest.mark.skipif(bool(EXPECTED_LIBRARY), reason="8 GiB of reads; natively only")
def test_count_of_2_31_minus_1_reaches_the_end():
    # Untouched pages of a calloc'd block read as the shared zero page: only
    # the page written here takes memory.
    x = np.zeros(2**31 - 1, F)
    x[-1] = 5.0
    x[0] = -3.0
    assert zeb.max(x) == 5.0 and zeb.min(x) == -3.0


def _within_address_space(extra, call):
    """call() in the forked child with the address space limited to what
    the process has mapped now plus extra bytes, so that big arrays cannot
    be allocated."""
    def limited():
        import resource
        with open("/proc/self/status") as status:
            mapped = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (mapped + extra, resource.getrlimit(resource.RLIMIT_AS)[1]))
        call()
    return limited


def _scipy_only(call):
    def run():
        import scipy.fft
        import halvozeb.scipy_fft
        with scipy.fft.set_backend(halvozeb.scipy_fft, only=True):
            call(scipy.fft)
    return run


def _library_only(call):
    def run():
        import halvozeb.numpy_fft
        with halvozeb.numpy_fft.library_only():
            call(halvozeb.numpy_fft)
    return run


LARGEST = [
    ("fft", lambda: zeb.fft(np.broadcast_to(C(0), (2**30,)))),
    ("fft along axis 0", lambda: zeb.fft(np.broadcast_to(C(0), (2**30, 2)), axis=0)),
    ("rfft", lambda: zeb.rfft(np.broadcast_to(F(0), (2**30,)))),
    ("irfft", lambda: zeb.irfft(np.broadcast_to(C(0), (2**29 + 1,)))),
    ("scipy rfft", _scipy_only(lambda fft: fft.rfft(np.broadcast_to(F(0), (2**30,))))),
    ("scipy fft", _scipy_only(lambda fft: fft.fft(np.broadcast_to(C(0), (2**30,))))),
    ("scipy irfft", _scipy_only(lambda fft: fft.irfft(np.broadcast_to(C(0), (2**29 + 1,))))),
    ("numpy_fft rfft", _library_only(lambda fft: fft.rfft(np.broadcast_to(F(0), (2**30,))))),
]


@pytest.mark.skipif(bool(EXPECTED_LIBRARY), reason="address-space limits under qemu-user are qemu's own")
@pytest.mark.parametrize("what,call", LARGEST, ids=[t[0] for t in LARGEST])
def test_transform_of_2_30_points_passes_the_length_checks(what, call):
    # The longest documented transform is taken: with too little memory
    # for its 8 GiB (4 GiB real) the call gets as far as allocating its
    # result and raises MemoryError, not a ValueError about the length (and
    # the backends do not decline it).
    assert_raises_isolated(MemoryError, _within_address_space(1 << 30, call))


@starts_worker_threads
@pytest.mark.skipif(bool(EXPECTED_LIBRARY), reason="address-space limits under qemu-user are qemu's own")
@pytest.mark.parametrize("workers", [2, 3])
def test_memory_running_short_in_a_worker_thread_is_a_memory_error(workers):
    # The result (2 GiB) fits, each part's scratch row (1 GiB) does not: the
    # pool threads' std::bad_alloc must reach the caller as MemoryError
    # instead of ending the interpreter.
    x = np.broadcast_to(F(1), (workers, 2**28))
    result = workers * (2**27 + 1) * 8

    def call():
        import halvozeb.scipy_fft
        halvozeb.scipy_fft.rfft(x, workers=workers)

    assert_raises_isolated(MemoryError, _within_address_space(result + (1 << 29), call))


@starts_worker_threads
@pytest.mark.skipif(bool(EXPECTED_LIBRARY), reason="address-space limits under qemu-user are qemu's own")
def test_worker_threads_that_cannot_start_leave_the_work_to_the_caller():
    # Room for small arrays but not for a thread's stack: the parts the
    # pool cannot take run on the calling thread, with the same result. A
    # fresh interpreter, since a forked child could reuse the stacks of
    # threads that have ended.
    program = textwrap.dedent("""
        import resource
        import numpy as np
        import halvozeb, halvozeb._core as core
        x = np.random.default_rng(4).standard_normal((16, 64)).astype(np.float32)
        expected = halvozeb.rfft(x)
        with open("/proc/self/status") as status:
            mapped = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (mapped + (4 << 20), resource.RLIM_INFINITY))
        got = core.rfft_rows(x, None, 4)
        assert core.pool_threads() == 0, "a thread started after all"
        assert np.array_equal(got, expected)
        print("same result on the calling thread")
    """)
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0 and "same result" in done.stdout, done.stderr[-2000:]
