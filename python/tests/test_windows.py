"""get_window: every window of the analysis core's table against
scipy.signal.get_window, symmetric and periodic, and its refusals."""
import numpy as np
import pytest
import scipy.signal

import halvozeb
from halvozeb import _core

WINDOWS = [row["name"] for row in halvozeb.windows()]


def scipy_window(row, n, sym, parameter=None):
    name = row["scipy_name"]
    if row["parameter"] is not None:
        name = (name, row["default"] if parameter is None else parameter)
    return scipy.signal.get_window(name, n, fftbins=not sym)


def row_of(name):
    return next(row for row in _core.windows() if row["name"] == name)


def test_the_table_names_every_window_of_the_tool():
    assert WINDOWS == ["hann", "hamming", "blackman", "blackman-harris", "flattop", "rect", "kaiser"]
    kaiser = row_of("kaiser")
    assert kaiser["parameter"] == "beta" and kaiser["default"] == 8.6 and kaiser["range"] == (0.0, 100.0)


@pytest.mark.parametrize("name", WINDOWS)
@pytest.mark.parametrize("n", [1, 2, 3, 4, 7, 64, 634, 1000, 4097])
@pytest.mark.parametrize("sym", [True, False])
def test_windows_agree_with_scipy(name, n, sym):
    row = row_of(name)
    w = halvozeb.get_window(name, n, sym)
    assert w.dtype == np.float64 and w.shape == (n,)
    # Hann is the library's float32 window: tiers 4 and 5 seed its recurrence
    # in single precision up to 640 points (within about 3e-4), longer ones
    # and tier 0 in double. The others are double precision.
    tolerance = 1e-12
    if name == "hann":
        tolerance = 3e-4 if n + (not sym) <= 640 else 1e-7
    np.testing.assert_allclose(w, scipy_window(row, n, sym), rtol=0, atol=tolerance)
    if sym and n > 1:
        np.testing.assert_allclose(w, w[::-1], rtol=0, atol=4e-15)


@pytest.mark.parametrize("beta", [0.0, 3.0, 14.0, 100.0])
def test_kaiser_takes_its_beta(beta):
    w = _core.get_window("kaiser:%g" % beta, 513)
    np.testing.assert_allclose(w, scipy_window(row_of("kaiser"), 513, True, beta), rtol=1e-11, atol=1e-300)


def test_hann_is_the_librarys_window():
    ones = np.ones(1025, np.complex64)
    _core.hann_rows(ones)
    np.testing.assert_array_equal(_core.get_window("hann", 1025), ones.real.astype(np.float64))


@pytest.mark.parametrize("window, n, error", [
    ("hanning", 8, ValueError), ("kaiser:", 8, ValueError), ("kaiser:101", 8, ValueError),
    ("kaiser:-1", 8, ValueError), ("hann:2", 8, ValueError), ("hann", 0, ValueError), ("hann", -3, ValueError),
    ("hann", 2**31, ValueError), ("hann", 8.0, TypeError), ("hann", True, TypeError),
])
def test_refusals(window, n, error):
    with pytest.raises(error):
        _core.get_window(window, n)
