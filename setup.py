"""Builds the extension plenvik._plenvik with CMake for setuptools.

The package's metadata is in pyproject.toml. The extension is the CMake
target plenvik_python (python/CMakeLists.txt); CMake installs it, and the
MAT-file and netCDF modules where matio and netCDF-C are found, into the
package's folder of the build.
Environment: CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: one
per core), PLENVIK_CMAKE_ARGS adds CMake arguments (blank-separated).

Everything the build makes (setuptools' build/ and egg-info, the CMake tree)
goes to a temporary folder that is removed afterwards, so that
`pip install .` leaves the source tree as it was; the compiler goes through
ccache where ccache is installed, so a second install takes seconds.
"""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version that the top CMakeLists.txt gives the project."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as stream:
        found = re.search(r"project\(plenvik\s+VERSION\s+([0-9.]+)", stream.read())
    if not found:
        raise RuntimeError("no project version in CMakeLists.txt")
    return found.group(1)


class CMakeExtension(Extension):
    """An extension that CMake builds: setuptools compiles no source of it."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build_dir = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        configure = [
            "cmake", "-S", ROOT, "-B", build_dir, *generator,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPLENVIK_PYTHON=ON",
            "-DPLENVIK_BUILD_TESTS=OFF",
            "-DPLENVIK_MEX=OFF",
            "-DPLENVIK_BUILD_LAUNCHER=OFF",
            # The interpreter that runs the build is the one the module is for.
            "-DPython_EXECUTABLE=" + sys.executable,
            *os.environ.get("PLENVIK_CMAKE_ARGS", "").split(),
        ]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache",
                          "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        jobs = self.parallel or os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or os.cpu_count() or 1
        started = time.monotonic()
        # pip shows these lines with -v, or when the build fails.
        print(f"plenvik: configuring the CMake build in {build_dir}", flush=True)
        subprocess.run(configure, check=True)
        print(f"plenvik: building the extension with {jobs} jobs", flush=True)
        subprocess.run(["cmake", "--build", build_dir, "--target", "plenvik_python",
                        "--parallel", str(jobs)], check=True)
        subprocess.run(["cmake", "--install", build_dir, "--component", "python",
                        "--prefix", package_dir], check=True)
        print(f"plenvik: extension built in {time.monotonic() - started:.0f} s", flush=True)


# setuptools' own folders (build/, plenvik.egg-info) would land in the source
# tree; a temporary folder takes them, removed when setup.py ends, after pip
# has been handed the wheel.
SCRATCH = tempfile.mkdtemp(prefix="plenvik-setup-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)

setup(version=project_version(), ext_modules=[CMakeExtension("plenvik._plenvik")],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": os.path.join(SCRATCH, "build")},
               "egg_info": {"egg_base": SCRATCH}})
