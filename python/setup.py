"""Builds halvozeb._core through CMake (python/CMakeLists.txt).

By default the library is built from the repository's sources and the wheel
carries it. HALVOZEB_PREFIX=<prefix> (for example /usr) links the HalvoZEB
installed there instead, or the one built in a CMake build directory (one
that holds HalvoZEBConfig.cmake); the wheel then needs that library at run
time. HALVOZEB_CMAKE_ARGS adds arguments to the CMake configuration (a
distribution package might pass -DCMAKE_SKIP_RPATH=ON). ZEB_JOBS sets the
parallel build jobs (default: the cores, at most 8).
"""

import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11

        target = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        prefix = os.environ.get("HALVOZEB_PREFIX")
        # Nothing an earlier build left decides this one: each way of getting
        # the library configures its own CMake tree, and a library bundled by
        # an earlier build is not carried into a wheel that links another.
        build_dir = Path(self.build_temp).resolve() / ("cmake-installed" if prefix else "cmake")
        for stale in target.glob("libHalvoZEB.so*"):
            stale.unlink()
        if not prefix and not (HERE.parent / "src" / "frame").is_dir():
            raise RuntimeError("halvozeb: the library's sources are not beside python/; "
                               "set HALVOZEB_PREFIX to an installed HalvoZEB")
        configure = ["cmake", "-S", str(HERE), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DPython_EXECUTABLE=" + sys.executable,
                     "-Dpybind11_DIR=" + pybind11.get_cmake_dir(),
                     "-DHALVOZEB_EXTENSION_DIR=" + str(target)]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        if prefix and (Path(prefix) / "HalvoZEBConfig.cmake").is_file():
            configure += ["-DHALVOZEB_USE_INSTALLED=ON", "-DHalvoZEB_DIR=" + str(Path(prefix).resolve())]
        elif prefix:
            configure += ["-DHALVOZEB_USE_INSTALLED=ON", "-DCMAKE_PREFIX_PATH=" + prefix]
        else:
            configure += ["-DHALVOZEB_USE_INSTALLED=OFF"]
        configure += shlex.split(os.environ.get("HALVOZEB_CMAKE_ARGS", ""))
        jobs = os.environ.get("ZEB_JOBS") or str(min(8, os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs], check=True)


setup(ext_modules=[CMakeExtension("halvozeb._core")], cmdclass={"build_ext": CMakeBuild})
