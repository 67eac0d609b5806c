"""The module's face: one dtype rule for every function, flags, names,
version and type information."""

import ast
import importlib.metadata
import pathlib

import numpy as np
import pytest

import halvozeb as zeb
from conftest import assert_raises_isolated

F64 = np.ones(8)
C128 = np.ones(8, np.complex128)
BIG_ENDIAN = np.ones(8, ">f4")
INT32 = np.ones(8, np.int32)

# Every function that takes an array it does not write into: (name, call
# with the array and its options).
READERS = [
    ("fft", lambda x, **o: zeb.fft(x, **o)),
    ("rfft", lambda x, **o: zeb.rfft(x, **o)),
    ("irfft", lambda x, **o: zeb.irfft(x[:5], **o)),
    ("magnitude", lambda x, **o: zeb.magnitude(x, **o)),
    ("log10", lambda x, **o: zeb.log10(x, **o)),
    ("exp", lambda x, **o: zeb.exp(x, **o)),
    ("add", lambda x, **o: zeb.add(x, 1.0, **o)),
    ("sub", lambda x, **o: zeb.sub(x, 1.0, **o)),
    ("mul", lambda x, **o: zeb.mul(x, np.asarray(x), **o)),
    ("copy", lambda x, **o: zeb.copy(x, **o)),
    ("threshold", lambda x, **o: zeb.threshold(x, 0.5, **o)),
    ("max", lambda x, **o: zeb.max(x, **o)),
    ("min", lambda x, **o: zeb.min(x, **o)),
    ("float_to_int", lambda x, **o: zeb.float_to_int(x, 16, **o)),
]
COMPLEX_READERS = {"fft", "irfft", "magnitude", "mul", "copy"}


@pytest.mark.parametrize("name,call", READERS, ids=[r[0] for r in READERS])
def test_one_dtype_rule(name, call):
    # float64, integers, big-endian float32: refused unless converted.
    for x in (F64, INT32, BIG_ENDIAN, [1.0] * 8):
        assert_raises_isolated(TypeError, lambda: call(x), match="convert=True")
        converted = call(x, convert=True)
        assert getattr(converted, "dtype", np.dtype(np.float32)) != np.float64
    # complex128: refused; converted only where the function computes in complex.
    assert_raises_isolated(TypeError, lambda: call(C128))
    if name in COMPLEX_READERS:
        result = call(C128, convert=True)
        np.testing.assert_array_equal(result, call(C128.astype(np.complex64)))
    else:
        assert_raises_isolated(TypeError, lambda: call(C128, convert=True), match="cannot be converted")
    # The same values converted or given in float32 give the same result.
    if name != "irfft":
        np.testing.assert_array_equal(call(F64 * 3, convert=True), call(np.full(8, 3, np.float32)))


INPLACE = [
    ("fft_", lambda x: zeb.fft_(x), np.complex64),
    ("hann_", lambda x: zeb.hann_(x), np.complex64),
    ("log10_", lambda x: zeb.log10_(x), np.float32),
    ("exp_", lambda x: zeb.exp_(x), np.float32),
    ("add_", lambda x: zeb.add_(x, 1.0), np.float32),
    ("mul_", lambda x: zeb.mul_(x, 2.0), np.float32),
    ("threshold_", lambda x: zeb.threshold_(x, 1.0), np.float32),
    ("fill", lambda x: zeb.fill(x, 1.0), np.float32),
    ("zero", lambda x: zeb.zero(x), np.complex64),
]


@pytest.mark.parametrize("name,call,dtype", INPLACE, ids=[r[0] for r in INPLACE])
def test_in_place_forms_never_convert(name, call, dtype):
    wrong = np.complex128 if dtype == np.complex64 else np.float64
    for x, error in ((np.ones(8, wrong), TypeError), (list(np.ones(8, dtype)), TypeError),
                     (np.ones(8, dtype).newbyteorder().byteswap(), TypeError),
                     (np.frombuffer(np.ones(8, dtype).tobytes(), dtype), ValueError)):
        assert_raises_isolated(error, lambda: call(x))
    x = np.ones(8, dtype)
    assert call(x) is x


def test_scalars_are_numbers():
    for call in (lambda: zeb.add(np.ones(4, np.float32), "1.5"), lambda: zeb.fill(np.ones(4, np.float32), None),
                 lambda: zeb.cadd("1+2j", 1), lambda: zeb.add(np.ones(4, np.float32), True),
                 lambda: zeb.threshold(np.ones(4, np.int16), 2.0)):
        assert_raises_isolated(TypeError, call)
    assert zeb.cadd(np.complex64(1 + 1j), 2) == 3 + 1j


def test_max_and_min_are_attributes_but_not_exported():
    assert "max" not in zeb.__all__ and "min" not in zeb.__all__
    namespace = {}
    exec("from halvozeb import *", namespace)
    assert "max" not in namespace and "min" not in namespace
    assert set(zeb.__all__) <= set(namespace)
    assert zeb.max(np.float32([1, 7, 3])) == 7 and zeb.min(np.float32([1, 7, 3])) == 1
    # N-dimensional arrays reduce over every element.
    assert zeb.max(np.float32([[1, 2], [9, -4]])) == 9 and zeb.min(np.float32([[1, 2], [9, -4]])) == -4
    assert all(hasattr(zeb, name) for name in zeb.__all__)


def test_version_agrees_everywhere():
    v = zeb.version()
    assert zeb.__version__ == "%d.%d.%d" % (v.major, v.minor, v.build)
    assert importlib.metadata.version("halvozeb") == zeb.__version__


def test_type_information_ships_with_the_module():
    package = pathlib.Path(zeb.__file__).parent
    assert (package / "py.typed").is_file()
    stub = ast.parse((package / "__init__.pyi").read_text())
    declared = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    declared |= {target.id for node in stub.body if isinstance(node, (ast.Assign, ast.AnnAssign))
                 for target in (node.targets if isinstance(node, ast.Assign) else [node.target])
                 if isinstance(target, ast.Name)}
    missing = set(zeb.__all__) - declared
    assert not missing, "the stubs lack %s" % sorted(missing)
    assert {"max", "min", "__version__"} <= declared
    assert (package / "_core.pyi").is_file()


# The transforms take the array alone by position: numpy.fft's second
# positional argument is a length, this module's was an axis, so
# fft(x2d, 1) must not silently transform along axis 1.
POSITIONAL = [
    ("fft", lambda: zeb.fft(np.ones((2, 4), np.complex64), 1)),
    ("fft two", lambda: zeb.fft(np.ones(4, np.complex64), -1, True)),
    ("fft_", lambda: zeb.fft_(np.ones((2, 4), np.complex64), 1)),
    ("rfft", lambda: zeb.rfft(np.ones((2, 4), np.float32), 1)),
    ("irfft", lambda: zeb.irfft(np.ones(5, np.complex64), 8)),
]


@pytest.mark.parametrize("what,call", POSITIONAL, ids=[p[0] for p in POSITIONAL])
def test_transform_options_are_keyword_only(what, call):
    assert_raises_isolated(TypeError, call, match="numpy_fft")
    assert_raises_isolated(TypeError, call, match="by keyword")


def test_transform_options_by_keyword():
    x = np.arange(8, dtype=np.float32).reshape(2, 4)
    np.testing.assert_allclose(zeb.fft(x, axis=0), np.fft.fft(x, axis=0), atol=1e-5)
    np.testing.assert_allclose(zeb.irfft(zeb.rfft(x, axis=1), n=4, axis=1), x, atol=1e-5)


def test_numpy_fft_stubs_ship_with_the_module():
    import halvozeb.numpy_fft
    package = pathlib.Path(zeb.__file__).parent
    stub = ast.parse((package / "numpy_fft.pyi").read_text())
    declared = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    declared |= {alias.asname or alias.name for node in stub.body if isinstance(node, ast.ImportFrom)
                 for alias in node.names}
    assert set(halvozeb.numpy_fft.__all__) <= declared
