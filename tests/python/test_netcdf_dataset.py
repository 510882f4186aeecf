"""read_dataset is the netCDF output in memory: `read_dataset().to_netcdf()`
and `convert(format="netcdf")` give the file that `--format=netcdf` gives,
variable by variable and attribute by attribute, `history` aside."""
import math
import os
import subprocess

import numpy
import pytest

import plenvik
import plenvik_logs as logs

xr = pytest.importorskip("xarray")
netCDF4 = pytest.importorskip("netCDF4")

# label: (definition text, raw log bytes); NaN readings in both.
CASES = {
    "binary, every class and extremes": (logs.ALL_CLASSES_DEFINITION,
                                         lambda: logs.binary_log(logs.EXTREME_ROWS)),
    "delimited, fields without a number and a wrong field count": (
        logs.DELIMITED_DEFINITION,
        lambda: logs.delimited_log(100)),
}


@pytest.fixture(scope="module")
def netcdf_program(text_program):
    path = text_program
    if not os.path.exists(os.path.join(os.path.dirname(path), "plenvik-netcdf.so")):
        pytest.skip("the plenvik program has no netCDF output")
    if plenvik._plenvik.netcdf_module is None:
        pytest.skip("the package has no netCDF output")
    return path


def _same(left, right):
    """Attribute values alike, of one type, NaN equal to NaN."""
    if isinstance(left, str) or isinstance(right, str):
        return left == right
    left, right = numpy.asarray(left), numpy.asarray(right)
    return (left.dtype == right.dtype and left.shape == right.shape
            and left.tobytes() == right.tobytes())


def _attributes(thing, leave_out=()):
    return {name: thing.getncattr(name) for name in thing.ncattrs() if name not in leave_out}


def _differences(path, reference):
    """What the netCDF file at `path` holds otherwise than `reference`."""
    found = []
    with netCDF4.Dataset(path) as file, netCDF4.Dataset(reference) as expected:
        file.set_auto_maskandscale(False)
        expected.set_auto_maskandscale(False)
        dimensions = {name: (len(d), d.isunlimited()) for name, d in file.dimensions.items()}
        wanted = {name: (len(d), d.isunlimited()) for name, d in expected.dimensions.items()}
        if dimensions != wanted:
            found.append("dimensions %s, not %s" % (dimensions, wanted))
        if list(file.variables) != list(expected.variables):
            found.append("variables %s, not %s" % (list(file.variables), list(expected.variables)))
        for name in expected.variables:
            if name not in file.variables:
                continue
            variable, reference_variable = file[name], expected[name]
            if variable.dtype != reference_variable.dtype:
                found.append("%s: type %s, not %s" % (name, variable.dtype,
                                                      reference_variable.dtype))
            if variable.dimensions != reference_variable.dimensions:
                found.append("%s: dimensions %s" % (name, variable.dimensions))
            if variable[:].tobytes() != reference_variable[:].tobytes():
                found.append("%s: other values" % name)
            attributes, wanted_attributes = _attributes(variable), _attributes(reference_variable)
            if set(attributes) != set(wanted_attributes):
                found.append("%s: attributes %s, not %s" % (name, sorted(attributes),
                                                            sorted(wanted_attributes)))
            for key in set(attributes) & set(wanted_attributes):
                if not _same(attributes[key], wanted_attributes[key]):
                    found.append("%s.%s: %r, not %r" % (name, key, attributes[key],
                                                        wanted_attributes[key]))
        attributes = _attributes(file, ("history",))
        wanted_attributes = _attributes(expected, ("history",))
        if list(attributes) != list(wanted_attributes):
            found.append("global attributes %s, not %s" % (list(attributes),
                                                           list(wanted_attributes)))
        for key in set(attributes) & set(wanted_attributes):
            if not _same(attributes[key], wanted_attributes[key]):
                found.append("global %s: %r, not %r" % (key, attributes[key],
                                                        wanted_attributes[key]))
        if "history" not in file.ncattrs():
            found.append("no history")
    return found


@pytest.mark.parametrize("way", ["read_dataset().to_netcdf()", "convert(format='netcdf')"])
@pytest.mark.parametrize("label", list(CASES))
def test_the_file_is_the_command_lines(tmp_path, netcdf_program, label, way):
    text, log = CASES[label]
    definition = logs.write(str(tmp_path / "d.def"), text)
    raw = logs.write(str(tmp_path / "r.raw"), log())
    reference = str(tmp_path / "reference.nc")
    subprocess.run([netcdf_program, "-q", "--format=netcdf", definition,
                    str(tmp_path / "reference.table"), raw, reference],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = str(tmp_path / "python.nc")
    if way.startswith("read_dataset"):
        plenvik.read_dataset(definition, raw).to_netcdf(path)
    else:
        plenvik.convert(definition, str(tmp_path / "python.table"), raw, path, format="netcdf")
    assert _differences(path, reference) == []


def test_nan_readings_stay_values_and_counts_are_numbers(tmp_path, netcdf_program):
    definition = logs.write(str(tmp_path / "d.def"), logs.ALL_CLASSES_DEFINITION)
    raw = logs.write(str(tmp_path / "r.raw"), logs.binary_log(logs.EXTREME_ROWS))
    path = str(tmp_path / "python.nc")
    plenvik.read_dataset(definition, raw).to_netcdf(path)
    with xr.open_dataset(path) as dataset:
        # A NaN reading of a binary float field is a value, not a missing one.
        assert math.isnan(float(dataset["TEMP_2"][0]))
        assert "_FillValue" not in dataset["TEMP_2"].encoding
        assert dataset.attrs["plenvik_complete"] == 1
        assert isinstance(dataset.attrs["frames_converted"], numpy.integer)


def test_a_resaved_dataset_is_not_plenviks_own_output(tmp_path, netcdf_program):
    definition = logs.write(str(tmp_path / "d.def"), logs.ALL_CLASSES_DEFINITION)
    raw = logs.write(str(tmp_path / "r.raw"), logs.binary_log(logs.EXTREME_ROWS))
    path = str(tmp_path / "resaved.nc")
    plenvik.read_dataset(definition, raw).to_netcdf(path)
    before = open(path, "rb").read()
    with pytest.raises(plenvik.ConversionError, match="force=True"):
        plenvik.convert(definition, str(tmp_path / "t.table"), raw, path, format="netcdf")
    assert open(path, "rb").read() == before
    plenvik.convert(definition, str(tmp_path / "t.table"), raw, path, format="netcdf", force=True)
    assert open(path, "rb").read() != before
