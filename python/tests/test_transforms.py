"""The transforms along an axis of N-D arrays: against numpy's double
precision, and batched calls against one call per row, bit for bit."""

import numpy as np
import pytest

import halvozeb as zeb

rng = np.random.default_rng(16)
EPS = np.finfo(np.float32).eps


def signal(shape, complex_=False):
    x = rng.standard_normal(shape)
    if complex_:
        x = x + 1j * rng.standard_normal(shape)
    return x.astype(np.complex64 if complex_ else np.float32)


def rms(x):
    return np.sqrt(np.mean(np.abs(x) ** 2))


def assert_close_in_float32(actual, expected, n, factor=2.0):
    """Within factor * eps * log2(n) of the spectrum's rms: the rounding of
    a float32 transform, not the loss of a whole bit."""
    bound = factor * EPS * max(np.log2(n), 1) * rms(expected) + 1e-30
    error = np.abs(actual.astype(np.complex128) - expected).max()
    assert error <= bound, "error %.3g is beyond %.3g" % (error, bound)


@pytest.mark.parametrize("order", [0, 1, 2, 3, 4, 5, 8, 10, 12, 16])
def test_rfft_against_numpy(order):
    n = 1 << order
    x = signal((3, n))
    spectrum = zeb.rfft(x)
    assert spectrum.dtype == np.complex64 and spectrum.shape == (3, n // 2 + 1)
    assert_close_in_float32(spectrum, np.fft.rfft(x.astype(np.float64)), n)
    # DC and Nyquist are real.
    assert (spectrum[:, 0].imag == 0).all() and (spectrum[:, -1].imag == 0).all()


@pytest.mark.parametrize("order", [0, 1, 2, 3, 4, 5, 8, 10, 12, 16])
def test_irfft_against_numpy_and_back(order):
    n = 1 << order
    x = signal((3, n))
    spectrum = np.fft.rfft(x.astype(np.float64)).astype(np.complex64)
    back = zeb.irfft(spectrum, n=n)
    assert back.dtype == np.float32 and back.shape == (3, n)
    expected = np.fft.irfft(spectrum.astype(np.complex128), n)
    assert np.abs(back - expected).max() <= 2 * EPS * max(order, 1) * rms(expected) + 1e-30
    unscaled = zeb.irfft(spectrum, n=n, scale=False)
    np.testing.assert_allclose(unscaled, back * np.float32(n), rtol=0, atol=4 * EPS * n * np.abs(back).max())
    if n > 1:
        np.testing.assert_allclose(zeb.irfft(zeb.rfft(x)), x, rtol=0, atol=4 * EPS * max(order, 1) * rms(x))


def test_irfft_ignores_the_imaginary_parts_of_dc_and_nyquist():
    spectrum = np.fft.rfft(signal(16).astype(np.float64)).astype(np.complex64)
    disturbed = spectrum.copy()
    disturbed[0] += 3j
    disturbed[-1] -= 5j
    np.testing.assert_array_equal(zeb.irfft(disturbed), zeb.irfft(spectrum))


@pytest.mark.parametrize("shape,axis", [((16,), 0), ((4, 32), -1), ((32, 4), 0), ((3, 8, 5), 1),
                                        ((2, 3, 64), 2), ((64, 2, 3), -3)])
def test_fft_and_rfft_along_any_axis(shape, axis):
    z = signal(shape, complex_=True)
    n = shape[axis]
    result = zeb.fft(z, axis=axis)
    assert result.shape == z.shape and result.dtype == np.complex64
    assert_close_in_float32(result, np.fft.fft(z.astype(np.complex128), axis=axis), n)
    inverse = zeb.fft(result, axis=axis, inverse=True)
    assert_close_in_float32(inverse, z.astype(np.complex128), n, factor=4.0)
    in_place = z.copy()
    assert zeb.fft_(in_place, axis=axis) is in_place
    np.testing.assert_array_equal(in_place, result)

    x = signal(shape)
    bins = zeb.rfft(x, axis=axis)
    expected = np.fft.rfft(x.astype(np.float64), axis=axis)
    assert bins.shape == expected.shape
    assert_close_in_float32(bins, expected, n)
    back = zeb.irfft(bins, n=n, axis=axis)
    assert back.shape == x.shape
    np.testing.assert_allclose(back, x, rtol=0, atol=8 * EPS * np.log2(max(n, 2)) * rms(x))


@pytest.mark.parametrize("kind", ["fft", "inverse", "rfft", "irfft", "hann"])
def test_batched_call_equals_one_call_per_row(kind):
    rows = signal((9, 256), complex_=kind != "rfft")
    calls = {
        "fft": lambda x: zeb.fft(x),
        "inverse": lambda x: zeb.fft(x, inverse=True, scale=False),
        "rfft": lambda x: zeb.rfft(x),
        "irfft": lambda x: zeb.irfft(x[..., :129], n=256),
        "hann": lambda x: zeb.hann_(x.copy()),
    }
    batched = calls[kind](rows)
    for r in range(rows.shape[0]):
        np.testing.assert_array_equal(batched[r], calls[kind](rows[r]))


def test_strided_and_reversed_inputs():
    base = signal((8, 64))
    x = base[::2, ::-2]  # negative, non-unit strides
    np.testing.assert_array_equal(zeb.rfft(x), zeb.rfft(np.ascontiguousarray(x)))
    spectrum = zeb.rfft(np.ascontiguousarray(x))
    wide = np.zeros((4, 34), np.complex64)
    wide[:, ::2] = spectrum
    np.testing.assert_array_equal(zeb.irfft(wide[:, ::2]), zeb.irfft(spectrum))


def test_empty_batches_return_empty():
    assert zeb.fft(np.ones((0, 8), np.complex64)).shape == (0, 8)
    assert zeb.rfft(np.ones((0, 8), np.float32)).shape == (0, 5)
    assert zeb.irfft(np.ones((0, 5), np.complex64)).shape == (0, 8)


def test_real_input_to_the_complex_transform():
    x = signal(32)
    np.testing.assert_array_equal(zeb.fft(x), zeb.fft(x.astype(np.complex64)))


def test_rfft_of_a_tone_lands_in_its_bin():
    n, k = 1024, 37
    t = np.arange(n)
    x = np.cos(2 * np.pi * k * t / n).astype(np.float32)
    spectrum = np.abs(zeb.rfft(x))
    assert int(np.argmax(spectrum)) == k
    assert abs(spectrum[k] - n / 2) <= 1e-3 * n
    spectrum[k] = 0
    assert spectrum.max() <= 1e-4 * n
