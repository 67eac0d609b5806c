"""Finding and loading the HalvoZEB library, and the ctypes signatures of its exports."""

import ctypes
import ctypes.util
import os
import sys


class FloatComplex(ctypes.Structure):
    _fields_ = [("re", ctypes.c_float), ("im", ctypes.c_float)]


class LibVersion(ctypes.Structure):
    _fields_ = [
        ("majorVersion", ctypes.c_int32),
        ("minorVersion", ctypes.c_int32),
        ("buildNumber", ctypes.c_int32),
        ("libraryName", ctypes.c_char_p),
        ("versionText", ctypes.c_char_p),
        ("internalVersionText", ctypes.c_char_p),
        ("buildDateText", ctypes.c_char_p),
        ("callingConventionText", ctypes.c_char_p),
    ]


_f = ctypes.c_float
_i = ctypes.c_int32
_p = ctypes.c_void_p
_c = FloatComplex

# name: (result, argument types), in the order of the header.
_SIGNATURES = {
    "zebsMalloc": (_p, [_i]),
    "zebcMalloc": (_p, [_i]),
    "zebFree": (None, [_p]),
    "zebGetLibVersion": (ctypes.POINTER(LibVersion), []),
    "zebsbSet": (None, [_f, _p, _i]),
    "zebcbSet": (None, [_f, _f, _p, _i]),
    "zebcbZero": (None, [_p, _i]),
    "zebsbCopy": (None, [_p, _p, _i]),
    "zebcbCopy": (None, [_p, _p, _i]),
    "zebsbAdd1": (None, [_f, _p, _i]),
    "zebsbSub1": (None, [_f, _p, _i]),
    "zebsbMpy1": (None, [_f, _p, _i]),
    "zebsbSub2": (None, [_p, _p, _i]),
    "zebsbMpy2": (None, [_p, _p, _i]),
    "zebcbMpy2": (None, [_p, _p, _i]),
    "zebcAdd": (_c, [_c, _c]),
    "zebcMpy": (_c, [_c, _c]),
    "zebcFft": (None, [_p, _i, _i]),
    "zebcbMag": (None, [_p, _p, _i]),
    "zebcWinHann": (None, [_p, _i]),
    "zebsbLg1": (None, [_p, _i]),
    "zebsbExp1": (None, [_p, _i]),
    "zebsbThresh1": (None, [_p, _i, _f, _i]),
    "zebwbThresh1": (None, [_p, _i, ctypes.c_int16, _i]),
    "zebsMax": (_f, [_p, _i]),
    "zebsMin": (_f, [_p, _i]),
    "zebsbFloatToInt": (None, [_p, _p, _i, _i, _i]),
}


def _candidates():
    """The library files to try, most specific first."""
    named = os.environ.get("HALVOZEB_LIBRARY")
    if named:
        return [named], True
    found = ctypes.util.find_library("HalvoZEB")
    names = [found] if found else []
    if sys.platform == "win32":
        names.append("HalvoZEB.dll")
    else:
        names += ["libHalvoZEB.so.4", "libHalvoZEB.so"]
    return names, False


def load():
    """Loads the library named by HALVOZEB_LIBRARY, else the installed one."""
    is_32bit = ctypes.sizeof(ctypes.c_void_p) == 4
    if is_32bit and sys.platform != "win32":
        # Every 32-bit export is stdcall; ctypes can call stdcall only on
        # Windows, and a cdecl call would give wrong results without an error.
        raise ImportError("halvozeb: 32-bit HalvoZEB uses stdcall, which ctypes supports only on Windows")
    loader = ctypes.WinDLL if (sys.platform == "win32" and is_32bit) else ctypes.CDLL
    names, explicit = _candidates()
    errors = []
    for name in names:
        try:
            lib = loader(name)
            break
        except OSError as error:
            errors.append("%s: %s" % (name, error))
    else:
        where = "HALVOZEB_LIBRARY" if explicit else "the installed library (or set HALVOZEB_LIBRARY)"
        raise ImportError("halvozeb: cannot load %s: %s" % (where, "; ".join(errors)))
    for name, (result, arguments) in _SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib
