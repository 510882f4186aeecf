"""plenvik.convert writes what the command line writes, byte for byte, and
returns the counts of --stats."""
import os
import subprocess

import pytest

import plenvik
import plenvik_logs as logs


@pytest.mark.parametrize("kind", ["binary", "delimited"])
def test_text_output_and_table_are_the_examples_expected_bytes(example, tmp_path, kind):
    definition, raw = example(kind)
    table, output = str(tmp_path / "table.txt"), str(tmp_path / "columns.txt")
    counts = plenvik.convert(definition, table, raw, output)
    folder = os.path.join(logs.EXAMPLES, kind)
    assert open(output, "rb").read() == open(os.path.join(folder, "expected-columns.txt"),
                                              "rb").read()
    assert open(table, "rb").read() == open(os.path.join(folder, "expected-table.txt"), "rb").read()
    assert counts["frames_converted"] == 4
    assert counts["bytes_read"] == os.path.getsize(raw)


# label: (definition, raw log, threads)
LARGE = {
    "delimited, one thread": (logs.DELIMITED_DEFINITION, lambda: logs.delimited_log(40000), 1),
    "delimited, two threads": (logs.DELIMITED_DEFINITION, lambda: logs.delimited_log(40000), 2),
    "binary, one per core": (logs.ALL_CLASSES_DEFINITION,
                             lambda: logs.binary_log(logs.random_binary_rows(20000)), 0),
}


@pytest.mark.parametrize("label", list(LARGE))
def test_text_output_equals_the_command_lines(tmp_path, program, label):
    definition_text, raw_bytes, threads = LARGE[label]
    definition = logs.write(str(tmp_path / "d.def"), definition_text)
    raw = logs.write(str(tmp_path / "r.raw"), raw_bytes())
    subprocess.run([program, "-q", definition, str(tmp_path / "cli.table"), raw,
                    str(tmp_path / "cli.txt")], check=True, stdout=subprocess.DEVNULL)
    counts = plenvik.convert(definition, str(tmp_path / "py.table"), raw,
                             str(tmp_path / "py.txt"), threads=threads)
    for suffix in ("table", "txt"):
        assert (open(tmp_path / ("py." + suffix), "rb").read()
                == open(tmp_path / ("cli." + suffix), "rb").read()), suffix
    _, info = plenvik.read(definition, raw)
    assert counts == info["counts"]


def test_mat_output_equals_the_command_lines(tmp_path, program, has_mat):
    if not has_mat:
        pytest.skip("no MAT-file output in this build")
    definition = logs.write(str(tmp_path / "d.def"), logs.ALL_CLASSES_DEFINITION)
    raw = logs.write(str(tmp_path / "r.raw"), logs.binary_log(logs.EXTREME_ROWS * 50))
    expected, expected_description = logs.read_mat(
        logs.mat_file(program, definition, raw, str(tmp_path)))
    output = str(tmp_path / "py.mat")
    counts = plenvik.convert(definition, str(tmp_path / "py.table"), raw, output, format="mat")
    got, description = logs.read_mat(output)
    assert list(got) == list(expected)
    assert {name: values.tobytes() for name, values in got.items()} == {
        name: values.tobytes() for name, values in expected.items()}
    assert description == expected_description
    assert counts["frames_converted"] == 200
    assert [name for name in os.listdir(tmp_path) if ".partial-" in name] == []


def test_mat_output_beside_h5py_in_one_process(tmp_path, program, has_mat):
    """h5py's HDF5 and the MAT-file module's share the process: a file that
    h5py holds open for writing stays h5py's while plenvik writes, the
    MAT-file is the command line's byte for byte, and h5py reads it as
    plenvik.read gives the log."""
    if not has_mat:
        pytest.skip("no MAT-file output in this build")
    import h5py
    import numpy

    definition = logs.write(str(tmp_path / "d.def"), logs.ALL_CLASSES_DEFINITION)
    raw = logs.write(str(tmp_path / "r.raw"), logs.binary_log(logs.EXTREME_ROWS * 50))
    reference = logs.mat_file(program, definition, raw, str(tmp_path))
    held = h5py.File(str(tmp_path / "held.h5"), "w")
    held["before"] = numpy.arange(5)
    output = str(tmp_path / "py.mat")
    for threads in (1, 2):  # the module's HDF5 once fresh, once used
        plenvik.convert(definition, str(tmp_path / "py.table"), raw, output, format="mat",
                        threads=threads, force=True)
        assert open(output, "rb").read() == open(reference, "rb").read()
    held["after"] = numpy.arange(3)
    assert h5py.h5f.get_obj_count(h5py.h5f.OBJ_ALL, h5py.h5f.OBJ_FILE) == 1
    held.close()
    with h5py.File(str(tmp_path / "held.h5"), "r") as f:
        assert list(f["before"]) == [0, 1, 2, 3, 4] and list(f["after"]) == [0, 1, 2]
    got, _ = logs.read_mat(output)
    columns, _ = plenvik.read(definition, raw)
    assert list(got) == list(columns)
    for name, values in columns.items():
        assert got[name].tobytes() == values.tobytes(), name


def test_text_to_the_null_device_gives_the_counts(example):
    definition, raw = example("delimited")
    counts = plenvik.convert(definition, os.devnull, raw, os.devnull)
    assert counts["frames_converted"] == 4
    assert counts["frames_with_blank_or_tab"] == 1


def test_checksum_mismatches_print_nothing(example, tmp_path, capfd):
    definition, raw = example("binary")
    counts = plenvik.convert(definition, str(tmp_path / "t"), raw, str(tmp_path / "o"))
    assert capfd.readouterr() == ("", "")
    assert counts["checksum_mismatches"] == 1
