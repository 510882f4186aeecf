"""The netCDF file of `plenvik --format=netcdf`, read as its users read it
(xarray through netCDF4 or h5netcdf, netCDF4 itself), holds what the MAT-file
of the same conversion holds: every variable, with its values, type, units and
record name, and the counts; and each value, printed as the column text
prints it, is the text's token wherever the text has a number.

The MAT-file is the reference, whatever values it holds, so these tests stay
right while the columns change; what is asserted of a field without a number
and of `frame_offset` waits until the conversion gives them."""
import math
import os
import subprocess

import numpy
import pytest

import plenvik_logs as logs

xr = pytest.importorskip("xarray")
netCDF4 = pytest.importorskip("netCDF4")
h5py = pytest.importorskip("h5py")

# More rows than the netCDF output holds before it writes them (2^16 rows of
# these columns), so that a block boundary and a last, short block are read.
ROWS = 100_000

# label: (definition text, raw log bytes); made once per module.
CASES = {
    "binary example": (lambda: logs.example_file("binary", "instrument.def").decode(),
                       lambda: logs.example_file("binary", "log.raw")),
    "delimited example": (lambda: logs.DELIMITED_DEFINITION,
                          lambda: logs.example_file("delimited", "log.raw")),
    "binary, every class and extremes": (
        lambda: logs.ALL_CLASSES_DEFINITION,
        lambda: logs.binary_log(logs.EXTREME_ROWS + logs.random_binary_rows(ROWS))),
    "every integer width in both byte orders": (
        lambda: logs.WIDTHS_DEFINITION,
        lambda: logs.widths_log(logs.WIDTH_EXTREME_ROWS + logs.random_width_rows(ROWS))),
    "little-endian example": (lambda: logs.example_file("little-endian", "instrument.def").decode(),
                              lambda: logs.example_file("little-endian", "log.raw")),
    "delimited, with empty, N and abc fields": (
        lambda: logs.DELIMITED_DEFINITION,
        lambda: logs.delimited_log(ROWS, odd_fields=logs.ODD_FIELDS + ["", "N", "abc"])),
}

# xarray's readers of netCDF-4; h5netcdf reads the file through h5py, not
# netCDF-C.
ENGINES = ["netcdf4", "h5netcdf"]

# Variables of the typed outputs that the column text has no column for.
NOT_IN_TEXT = ("checksum_ok", "frame_offset")


def run(program, *arguments):
    subprocess.run([program, "-q", *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@pytest.fixture(scope="session")
def netcdf_program(program):
    if not os.path.exists(os.path.join(os.path.dirname(program), "plenvik-netcdf.so")):
        pytest.skip("the plenvik program has no netCDF output")
    return program


def read_mat_variables(path):
    """Every variable of a MAT-file but plenvik_info: {name: (values, class)},
    values 1-D, a logical one as bool."""
    variables = {}
    with h5py.File(path, "r") as f:
        for name, item in f.items():
            if name == "plenvik_info" or not isinstance(item, h5py.Dataset):
                continue
            matlab_class = item.attrs["MATLAB_class"].decode()
            values = numpy.asarray(item)[0]  # MATLAB's N-by-1 is h5py's 1-by-N
            variables[name] = (values.astype(bool) if matlab_class == "logical" else values,
                               matlab_class)
        info = f["plenvik_info"]
        wrong = numpy.asarray(info["wrong_field_counts"]) if "wrong_field_counts" in info else None
    return variables, wrong


class Conversion:
    """One log converted to text, MAT-file and netCDF file."""

    def __init__(self, program, work, label):
        definition_text, raw_bytes = CASES[label]
        self.kind = "delimited" if "VLF_INSTRUMENT" in definition_text() else "binary"
        # Big-endian integers of 1 and 8 bytes: "0.0" in the text, their
        # values in the typed outputs.
        self.zero_text = (logs.WIDTHS_ZERO_TEXT if definition_text() == logs.WIDTHS_DEFINITION
                          else ())
        self.definition = logs.write(os.path.join(work, "log.def"), definition_text())
        self.raw_bytes = raw_bytes()
        self.raw = logs.write(os.path.join(work, "log.raw"), self.raw_bytes)
        self.text = os.path.join(work, "columns.txt")
        self.mat = os.path.join(work, "columns.mat")
        self.netcdf = os.path.join(work, "columns.nc")
        run(program, self.definition, os.path.join(work, "text.table"), self.raw, self.text)
        run(program, "--format=mat", self.definition, os.path.join(work, "mat.table"),
            self.raw, self.mat)
        run(program, "--format=netcdf", self.definition, os.path.join(work, "nc.table"),
            self.raw, self.netcdf)
        self.mat_variables, self.wrong_field_counts = read_mat_variables(self.mat)
        _, self.description = logs.read_mat(self.mat)
        with open(self.text, newline="") as stream:
            self.tokens = [line.split() for line in stream.read().split("\r\n") if line]


@pytest.fixture(scope="module", params=list(CASES))
def conversion(request, netcdf_program, tmp_path_factory):
    work = tmp_path_factory.mktemp("conversion")
    return Conversion(netcdf_program, str(work), request.param)


@pytest.fixture(scope="module")
def no_number(netcdf_program, tmp_path_factory):
    """What the MAT-file holds for a delimited field without a number: 0.0
    for now, NaN once the conversion gives NaN."""
    work = str(tmp_path_factory.mktemp("no-number"))
    definition = logs.write(os.path.join(work, "d.def"), logs.DELIMITED_DEFINITION)
    raw = logs.write(os.path.join(work, "d.raw"), b"$WXMDA,abc,1,2,3,4\r\n")
    mat = os.path.join(work, "d.mat")
    run(netcdf_program, "--format=mat", definition, os.path.join(work, "t"), raw, mat)
    return float(read_mat_variables(mat)[0]["WIND_SPEED"][0][0])


def open_dataset(path, engine):
    if engine == "h5netcdf":
        pytest.importorskip("h5netcdf")
    with xr.open_dataset(path, engine=engine) as dataset:
        return dataset.load()


def same_values(got, expected):
    """Equal value for value, NaN equal to NaN, -0.0 not equal to 0.0."""
    if got.shape != expected.shape:
        return False
    if got.dtype.kind != "f":
        return numpy.array_equal(got, expected)
    nan = numpy.isnan(got)
    return (numpy.array_equal(nan, numpy.isnan(expected))
            and got[~nan].tobytes() == expected[~nan].tobytes())


@pytest.mark.parametrize("engine", ENGINES)
def test_every_mat_variable_with_its_values_and_type(conversion, engine):
    dataset = open_dataset(conversion.netcdf, engine)
    assert sorted(dataset.data_vars) == sorted(conversion.mat_variables)
    assert dict(dataset.sizes) == {"frame": conversion.description["counts"]["frames_converted"]}
    for name, (expected, matlab_class) in conversion.mat_variables.items():
        got = dataset[name].values
        if matlab_class == "logical":
            assert got.dtype == numpy.int8, name
            assert set(numpy.unique(got)) <= {0, 1}, name
            got = got.astype(bool)
        assert got.dtype == expected.dtype, name
        assert same_values(got, expected), name
    # The columns in table order.
    variables = conversion.description["variables"]
    assert [name for name in dataset.data_vars if name in variables] == variables


def test_units_names_and_flags_are_the_descriptions(conversion):
    dataset = open_dataset(conversion.netcdf, "netcdf4")
    description = conversion.description
    for name, unit, record in zip(description["variables"], description["units"],
                                  description["names"]):
        assert dataset[name].attrs.get("units", "") == unit, name
        assert dataset[name].attrs["long_name"] == record, name
        fill = dataset[name].encoding.get("_FillValue")
        if conversion.kind == "delimited":
            assert fill is not None and math.isnan(fill), name
        else:
            assert fill is None, name
    if "checksum_ok" in conversion.mat_variables:
        flags = dataset["checksum_ok"].attrs
        assert flags["flag_values"].dtype == numpy.int8
        assert list(flags["flag_values"]) == [0, 1]
        assert flags["flag_meanings"] == "mismatch match"


def test_counts_are_the_mat_files(conversion):
    dataset = open_dataset(conversion.netcdf, "netcdf4")
    assert dataset.attrs["Conventions"] == "CF-1.10"
    assert dataset.attrs["plenvik_complete"] == 1
    for name, value in conversion.description["counts"].items():
        assert dataset.attrs[name] == value, name
    if conversion.wrong_field_counts is None:
        assert "wrong_field_counts" not in dataset.attrs
    else:
        assert (list(numpy.atleast_1d(dataset.attrs["wrong_field_counts"]))
                == list(conversion.wrong_field_counts.ravel()))


def printed_as_the_text(value, token, delimited, no_number, zero_text=False):
    """Whether `value` is what the column text's `token` says, where the
    token is a number: a delimited field's own text (compared as a number) or
    0.0 for zero and a field without a number; a binary value as %d or %f,
    or 0.0 whatever its value for a `zero_text` field."""
    if zero_text:
        return token == "0.0"
    if delimited:
        if token == "0.0":
            return value == 0 or (math.isnan(value) and math.isnan(no_number))
        try:
            number = float(token)
        except ValueError:  # the field's text, not a number Python reads
            return True
        return value == number or (math.isnan(value) and math.isnan(number))
    if isinstance(value, numpy.integer):
        return "%d" % value == token
    if math.isnan(value):
        return token in ("nan", "-nan")
    if token == "0.0":  # a field that is not decoded
        return value == 0
    return "%f" % value == token


def test_values_printed_as_the_text_are_its_tokens(conversion, no_number):
    dataset = open_dataset(conversion.netcdf, "netcdf4")
    names = [name for name in conversion.description["variables"] if name not in NOT_IN_TEXT]
    assert {len(tokens) for tokens in conversion.tokens} <= {len(names)}
    columns = list(zip(*conversion.tokens)) or [()] * len(names)
    for name, tokens in zip(names, columns):
        values = dataset[name].values
        assert len(values) == len(tokens), name
        for row, (value, token) in enumerate(zip(values, tokens)):
            assert printed_as_the_text(value, token, conversion.kind == "delimited", no_number,
                                       name in conversion.zero_text), \
                "%s row %d: %r, the text has %s" % (name, row, value, token)


def test_netcdf4_hides_only_what_the_format_calls_missing(conversion):
    """netCDF4's own masking: NaN where a delimited variable declares it its
    fill value; in a binary variable, which declares none, the type's default
    fill value (65535 of a ushort), whatever the file says, except in a
    variable of bytes, which netCDF4 never masks by default; nothing else.
    (xarray reads those values as they are.)"""
    with netCDF4.Dataset(conversion.netcdf) as dataset:
        for name, (expected, _) in conversion.mat_variables.items():
            got = numpy.ma.getmaskarray(dataset[name][:])
            if conversion.kind == "delimited" and expected.dtype.kind == "f":
                hidden = numpy.isnan(expected)
            elif expected.dtype == bool or expected.dtype.itemsize == 1:
                hidden = numpy.zeros(expected.shape, bool)
            else:
                hidden = expected == netCDF4.default_fillvals[expected.dtype.str[1:]]
            assert numpy.array_equal(got, hidden), name
            dataset[name].set_auto_mask(False)
            assert same_values(numpy.asarray(dataset[name][:]).astype(expected.dtype), expected), \
                name


def test_a_field_without_a_number_is_missing(netcdf_program, tmp_path, no_number):
    if not math.isnan(no_number):
        pytest.skip("a field without a number still reads as 0.0 in this build")
    definition = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION)
    raw = logs.write(str(tmp_path / "d.raw"), b"$WXMDA,,N,abc,0,5\r\n$WXMDA,-0,7x,1,2,3\r\n")
    output = str(tmp_path / "d.nc")
    run(netcdf_program, "--format=netcdf", definition, str(tmp_path / "t"), raw, output)
    dataset = open_dataset(output, "netcdf4")
    assert dataset["WIND_SPEED"].isnull().values.tolist() == [True, False]
    assert dataset["WIND_DIR"].values[1] == 7
    for name in ("WIND_DIR", "AIR_TEMP"):
        assert dataset[name].isnull().values.tolist() == [True, False], name
    assert dataset["PRESSURE"].values.tolist() == [0, 2]
    assert dataset["RAIN_COUNT"].values.tolist() == [5, 3]


def test_frame_offset_is_where_each_frames_header_starts(conversion):
    dataset = open_dataset(conversion.netcdf, "netcdf4")
    if "frame_offset" not in dataset:
        pytest.skip("no frame_offset column in this build")
    offsets = dataset["frame_offset"].values
    assert offsets.dtype == numpy.uint64
    assert numpy.all(offsets[1:] > offsets[:-1])
    header = conversion.description["header"].encode()
    assert all(conversion.raw_bytes[offset:offset + len(header)] == header
               for offset in offsets.tolist())


@pytest.mark.parametrize("label", list(logs.TEXT_DEFINITIONS))
def test_units_are_utf8_text_and_no_record_becomes_the_coordinate(netcdf_program, tmp_path,
                                                                 label):
    definition = logs.write(str(tmp_path / "d.def"), logs.TEXT_DEFINITIONS[label])
    raw = logs.write(str(tmp_path / "r.raw"), logs.TEXT_LOG)
    netcdf = str(tmp_path / "c.nc")
    run(netcdf_program, "--format=netcdf", definition, str(tmp_path / "t.txt"), raw, netcdf)
    for engine in ENGINES:
        dataset = open_dataset(netcdf, engine)
        units = {name: dataset[name].attrs["units"] for name in logs.NAMED_UNITS}
        assert units == logs.NAMED_UNITS, engine
        assert dataset["frame_2"].values.tolist() == [1.0, 3.0], engine
        assert "frame" not in dataset.variables, engine
        assert dataset.attrs["frames_converted"] == 2, engine
        assert numpy.asarray(dataset.attrs["frames_converted"]).dtype == numpy.int64, engine
