"""Fixtures of the plenvik package's tests.

The package under test is the one `import plenvik` finds: ctest puts the
build tree's package first on PYTHONPATH, an installed one serves too. The
command line, which writes the MAT-files the arrays are compared with, is
PLENVIK_PROGRAM, else out/build/programs/plenvik."""
import os
import shutil

import pytest

import plenvik_logs


@pytest.fixture(scope="session")
def text_program():
    """The command line; the test is skipped without it."""
    path = os.environ.get("PLENVIK_PROGRAM") or os.path.join(
        plenvik_logs.ROOT, "out", "build", "programs", "plenvik")
    if not os.access(path, os.X_OK):
        pytest.skip("no plenvik program (set PLENVIK_PROGRAM)")
    return path


@pytest.fixture(scope="session")
def program(text_program):
    """The command line with its MAT-file module; the test is skipped
    without them."""
    if not os.path.exists(os.path.join(os.path.dirname(text_program), "plenvik-mat.so")):
        pytest.skip("the plenvik program has no MAT-file output")
    pytest.importorskip("h5py")
    return text_program


@pytest.fixture(scope="session")
def has_mat():
    import plenvik._plenvik

    return plenvik._plenvik.mat_module is not None


@pytest.fixture
def example(tmp_path):
    """(definition, raw) of examples/KIND, copied into the test's folder."""
    def copy(kind):
        folder = os.path.join(plenvik_logs.EXAMPLES, kind)
        definition = shutil.copy(os.path.join(folder, "instrument.def"), tmp_path / (kind + ".def"))
        raw = shutil.copy(os.path.join(folder, "log.raw"), tmp_path / (kind + ".raw"))
        return str(definition), str(raw)
    return copy
