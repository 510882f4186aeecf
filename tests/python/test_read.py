"""plenvik.read and its pandas and xarray forms give the MAT-file's columns:
the same names in the same order, each of the same class, bit for bit."""
import os
import subprocess
import sys
import warnings

import numpy
import pytest

import plenvik
import plenvik_logs as logs

CLASS_DTYPES = {"int16": "int16", "uint16": "uint16", "int32": "int32", "uint32": "uint32",
                "single": "float32", "double": "float64", "logical": "bool", "uint64": "uint64",
                "int8": "int8", "uint8": "uint8", "int64": "int64"}

# label: (definition, raw log, line_end)
CASES = {
    "binary example": (lambda: logs.example_file("binary", "instrument.def").decode(),
                       lambda: logs.example_file("binary", "log.raw"), "crlf"),
    "delimited example": (lambda: logs.DELIMITED_DEFINITION,
                          lambda: logs.example_file("delimited", "log.raw"), "crlf"),
    "every binary class at its extremes": (lambda: logs.ALL_CLASSES_DEFINITION,
                                           lambda: logs.binary_log(logs.EXTREME_ROWS), "crlf"),
    "every integer width in both byte orders at its extremes": (
        lambda: logs.WIDTHS_DEFINITION, lambda: logs.widths_log(logs.WIDTH_EXTREME_ROWS), "crlf"),
    "little-endian example": (lambda: logs.example_file("little-endian", "instrument.def").decode(),
                              lambda: logs.example_file("little-endian", "log.raw"), "crlf"),
    "both byte orders, 5000 random frames": (
        lambda: logs.WIDTHS_DEFINITION,
        lambda: logs.widths_log(logs.random_width_rows(5000)), "crlf"),
    "binary, 20000 random frames": (
        lambda: logs.ALL_CLASSES_DEFINITION,
        lambda: logs.binary_log(logs.random_binary_rows(20000)), "crlf"),
    # Columns past a few hundred KiB move from the heap to mapped memory, and
    # grow there.
    "binary, 300000 random frames": (
        lambda: logs.ALL_CLASSES_DEFINITION,
        lambda: logs.binary_log(logs.random_binary_rows(300000)), "crlf"),
    "delimited, 20000 random lines": (lambda: logs.DELIMITED_DEFINITION,
                                      lambda: logs.delimited_log(20000), "crlf"),
    "delimited LF log, line_end=lf": (lambda: logs.DELIMITED_DEFINITION,
                                      lambda: logs.delimited_log(3000, line_end=b"\n"), "lf"),
}


def make_case(tmp_path, label):
    definition, raw, line_end = CASES[label]
    return (logs.write(str(tmp_path / "case.def"), definition()),
            logs.write(str(tmp_path / "case.raw"), raw()), line_end)


@pytest.mark.parametrize("label", list(CASES))
def test_read_gives_the_mat_files_columns(tmp_path, program, label):
    definition, raw, line_end = make_case(tmp_path, label)
    reference, description = logs.read_mat(
        logs.mat_file(program, definition, raw, str(tmp_path))
        if line_end == "crlf" else _lf_mat(program, definition, raw, tmp_path))
    columns, info = plenvik.read(definition, raw, line_end=line_end)

    assert list(columns) == list(reference)
    for name, values in columns.items():
        expected = reference[name]
        assert values.ndim == 1
        assert values.dtype == numpy.dtype(CLASS_DTYPES[description["classes"][name]]), name
        assert values.dtype == expected.dtype, name
        assert values.shape == expected.shape, name
        # NaN payloads and the sign of zero too.
        assert values.tobytes() == expected.tobytes(), name
    assert info["variables"] == description["variables"]
    assert info["names"] == description["names"]
    assert info["units"] == description["units"]
    assert info["header"] == description["header"]
    assert info["instrument"] == description["instrument"]
    assert info["has_checksum"] == ("checksum_ok" in columns)
    for name, count in description["counts"].items():
        assert info["counts"][name] == count, name


def _lf_mat(program, definition, raw, tmp_path):
    mat = str(tmp_path / "reference.mat")
    subprocess.run([program, "-q", "--line-end=lf", "--format=mat", definition,
                    str(tmp_path / "t"), raw, mat], check=True)
    return mat


def test_an_lf_log_reads_as_its_crlf_twin(tmp_path):
    definition = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION)
    crlf = logs.write(str(tmp_path / "crlf.raw"), logs.delimited_log(2000))
    lf = logs.write(str(tmp_path / "lf.raw"), logs.delimited_log(2000, line_end=b"\n"))
    expected, _ = plenvik.read(definition, crlf)
    got, _ = plenvik.read(definition, lf, line_end="lf")
    assert len(expected["WIND_SPEED"]) > 1500
    # The same values; each row's offset is where its header is in its own log.
    assert ({k: v.tobytes() for k, v in got.items() if k != "frame_offset"}
            == {k: v.tobytes() for k, v in expected.items() if k != "frame_offset"})
    header = plenvik.read(definition, crlf)[1]["header"].encode()
    for log_path, columns in ((crlf, expected), (lf, got)):
        data = open(log_path, "rb").read()
        assert all(data.startswith(header, offset) for offset in columns["frame_offset"].tolist())
    # With CR LF asked for, an LF log has no frame that ends.
    nothing, info = plenvik.read(definition, lf)
    assert len(nothing["WIND_SPEED"]) == 0
    assert info["counts"]["headers_without_terminator"] > 0


def test_every_width_and_byte_order_gives_the_values_written(tmp_path):
    """Integers of 1 to 8 bytes and floats in both byte orders arrive in their
    numpy types with the values the frames were made of, a big-endian integer
    of 1 or 8 bytes too, whose column text is "0.0"."""
    definition = logs.write(str(tmp_path / "d.def"), logs.WIDTHS_DEFINITION)
    rows = logs.WIDTH_EXTREME_ROWS + logs.random_width_rows(300)
    raw = logs.write(str(tmp_path / "r.raw"), logs.widths_log(rows))
    columns, info = plenvik.read(definition, raw)
    dtypes = ["int8", "uint8", "int64", "uint64", "int8", "uint8", "int16", "uint16", "int32",
              "uint32", "int64", "uint64", "float32", "float64"]
    assert info["variables"] == list(columns)[:len(dtypes)]
    for index, (name, dtype) in enumerate(zip(info["variables"], dtypes)):
        expected = numpy.array([row[index] for row in rows], dtype=dtype)
        assert columns[name].dtype == numpy.dtype(dtype), name
        # NaN payloads and the sign of zero too.
        assert columns[name].tobytes() == expected.tobytes(), name
    assert columns["checksum_ok"].tolist() == [row[-1] for row in rows]


def test_a_log_without_frames_gives_empty_columns_of_their_classes(tmp_path):
    definition = logs.write(str(tmp_path / "d.def"), logs.ALL_CLASSES_DEFINITION)
    raw = logs.write(str(tmp_path / "r.raw"), b"no frame here\x00SYNC0")
    columns, info = plenvik.read(definition, raw)
    assert {name: (len(values), str(values.dtype)) for name, values in columns.items()} == {
        "PITCH": (0, "int16"), "DEPTH": (0, "uint16"), "xend": (0, "int32"),
        "x1st_count": (0, "uint32"), "TEMP_2": (0, "float32"), "PRESSURE": (0, "float64"),
        "SPARE": (0, "float64"), "checksum_ok": (0, "bool"), "frame_offset": (0, "uint64")}
    assert info["counts"]["frames_converted"] == 0
    assert info["names"] == ["PITCH", "DEPTH", "end", "1st.count", "TEMP-2", "PRESSURE", "SPARE"]


def test_checksum_mismatches_print_nothing_and_are_in_the_result(example, capfd):
    columns, info = plenvik.read(*example("binary"))
    assert capfd.readouterr() == ("", "")
    assert columns["checksum_ok"].tolist() == [True, True, False, True]
    assert info["counts"]["checksum_mismatches"] == 1
    assert info["messages"] == ["Error: Checksum mismatch 29 73"]
    assert info["message_count"] == 1


def test_a_mended_definition_line_is_a_warning(tmp_path):
    definition = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION.replace(
        "WIND_DIR deg", "WIND_DIRECTION_FROM_NORTH deg"))
    raw = os.path.join(logs.EXAMPLES, "delimited", "log.raw")
    with pytest.warns(plenvik.DefinitionWarning, match="Token longer than 15 characters"):
        columns, info = plenvik.read(definition, raw)
    assert info["names"][1] == "WIND_DIRECTION_"
    assert info["message_count"] == 1 and "line 5" in info["messages"][0]
    assert len(columns["WIND_DIRECTION_"]) == 4


def test_arrays_are_writable_and_outlive_each_other(example):
    definition, raw = example("binary")
    first, _ = plenvik.read(definition, raw)
    second, _ = plenvik.read(definition, raw)
    depth = first.pop("DEPTH")
    del first
    depth[0] = 7
    assert depth.tolist() == [7, 1250, 65535, 42]
    assert second["DEPTH"].tolist() == [1000, 1250, 65535, 42]
    assert depth.flags.c_contiguous and depth.flags.writeable


def test_read_dataframe_keeps_order_classes_and_units(example):
    pandas = pytest.importorskip("pandas")
    definition, raw = example("binary")
    columns, info = plenvik.read(definition, raw)
    frame = plenvik.read_dataframe(definition, raw)
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == list(columns)
    assert {name: str(dtype) for name, dtype in frame.dtypes.items()} == {
        name: str(values.dtype) for name, values in columns.items()}
    for name, values in columns.items():
        assert frame[name].to_numpy().tobytes() == values.tobytes()
    assert frame.attrs["units"] == {"DEPTH": "cm", "WATER_TEMP": "degC", "PITCH": "cdeg",
                                    "PING_COUNT": "n", "PRESSURE": "Pa"}
    assert frame.attrs["description"]["counts"] == info["counts"]
    assert frame.attrs["description"]["header"] == "SYNC01"


def test_read_dataset_is_described_by_cf_attributes(tmp_path):
    pytest.importorskip("xarray")
    definition = logs.write(str(tmp_path / "d.def"), logs.ALL_CLASSES_DEFINITION)
    raw = logs.write(str(tmp_path / "r.raw"), logs.binary_log(logs.EXTREME_ROWS))
    columns, info = plenvik.read(definition, raw)
    dataset = plenvik.read_dataset(definition, raw)
    assert list(dataset.data_vars) == list(columns)
    assert dict(dataset.sizes) == {"frame": 4}
    for name, record, unit in zip(info["variables"], info["names"], info["units"]):
        variable = dataset[name]
        assert variable.dims == ("frame",)
        assert variable.dtype == columns[name].dtype
        assert variable.values.tobytes() == columns[name].tobytes()
        assert variable.attrs == {"units": unit, "long_name": record}
    assert dataset["checksum_ok"].values.tolist() == columns["checksum_ok"].astype(int).tolist()
    assert dataset["checksum_ok"].attrs["flag_meanings"] == "mismatch match"
    assert dataset["frame_offset"].attrs["units"] == "byte"
    assert dataset.attrs["Conventions"] == "CF-1.10"
    assert dataset.attrs["frames_converted"] == 4
    assert dataset.attrs["checksum_mismatches"] == 1
    assert "SYNC01" in dataset.attrs["source"] and "d.def" in dataset.attrs["source"]


def test_wrong_field_counts_are_counted_by_fields_seen(example):
    _, info = plenvik.read(*example("delimited"))
    assert info["counts"]["wrong_field_counts"] == {4: 1}
    assert info["counts"]["frames_with_wrong_field_count"] == 1


def test_pandas_and_xarray_are_imported_only_when_asked_for():
    code = ("import sys, plenvik; "
            "print(sorted(m for m in ('pandas', 'xarray') if m in sys.modules))")
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True,
                         env=os.environ.copy()).stdout
    assert out.strip() == "[]"


def test_no_warning_for_a_clean_definition(example):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        plenvik.read(*example("delimited"))


@pytest.mark.parametrize("label", list(logs.TEXT_DEFINITIONS))
def test_definition_text_reads_as_unicode_in_every_reader(tmp_path, label):
    definition = logs.write(str(tmp_path / "d.def"), logs.TEXT_DEFINITIONS[label])
    raw = logs.write(str(tmp_path / "r.raw"), logs.TEXT_LOG)
    columns, info = plenvik.read(definition, raw)
    assert info["names"] == ["frame", "TEMP"]
    assert dict(zip(info["variables"], info["units"])) == logs.NAMED_UNITS
    assert list(columns) == ["frame_2", "TEMP", "frame_offset"]
    assert plenvik.read_dataframe(definition, raw).attrs["units"] == logs.NAMED_UNITS
    pytest.importorskip("xarray")
    dataset = plenvik.read_dataset(definition, raw)
    assert {name: dataset[name].attrs["units"] for name in logs.NAMED_UNITS} == logs.NAMED_UNITS
    assert "frame" not in dataset.variables  # the dimension has no coordinate
    assert isinstance(dataset.attrs["frames_converted"], numpy.integer)
    assert dataset.attrs["frames_converted"] == 2
