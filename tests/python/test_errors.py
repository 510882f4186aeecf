"""Wrong arguments raise TypeError or ValueError before any file is opened; a
conversion that fails raises ConversionError with the module's message and
changes no input."""
import hashlib
import os

import pytest

import plenvik
import plenvik_logs as logs

GOOD_READ = {"definition": "d.def", "raw": "r.raw"}
GOOD_CONVERT = {"definition": "d.def", "table": "t.txt", "raw": "r.raw", "output": "o.txt"}

# label: (function, arguments that replace the good ones, error, message)
ARGUMENT_ERRORS = {
    "read: definition of a wrong type": (plenvik.read, {"definition": 3}, TypeError,
                                         "definition must be a path"),
    "read: raw of None": (plenvik.read, {"raw": None}, TypeError, "raw must be a path"),
    "read: empty raw": (plenvik.read, {"raw": ""}, ValueError, "raw is an empty path"),
    "read: NUL in a path": (plenvik.read, {"definition": "d\0.def"}, ValueError,
                            "definition contains a NUL"),
    "read: NUL in a bytes path": (plenvik.read, {"raw": b"r\0"}, ValueError, "raw contains a NUL"),
    "read: unknown line end": (plenvik.read, {"line_end": "cr"}, ValueError,
                               "unknown line_end 'cr'"),
    "read: line end of a wrong type": (plenvik.read, {"line_end": b"lf"}, TypeError,
                                       "line_end must be a str"),
    "read: negative threads": (plenvik.read, {"threads": -1}, ValueError, "threads must be 0 to 999"),
    "read: too many threads": (plenvik.read, {"threads": 1000}, ValueError, "threads must be 0"),
    "read: threads as float": (plenvik.read, {"threads": 2.0}, TypeError, "threads must be an int"),
    "read: threads as bool": (plenvik.read, {"threads": True}, TypeError, "threads must be an int"),
    "convert: unknown format": (plenvik.convert, {"format": "csv"}, ValueError,
                                "unknown format 'csv'"),
    "convert: output of a wrong type": (plenvik.convert, {"output": 1.5}, TypeError,
                                        "output must be a path"),
    "convert: force not a bool": (plenvik.convert, {"force": "yes"}, TypeError,
                                  "force must be a bool"),
}


@pytest.mark.parametrize("label", list(ARGUMENT_ERRORS))
def test_wrong_arguments_are_refused_before_any_file_is_opened(tmp_path, monkeypatch, label):
    function, changes, error, message = ARGUMENT_ERRORS[label]
    monkeypatch.chdir(tmp_path)  # none of the good paths exists: nothing may be opened
    arguments = dict(GOOD_READ if function is plenvik.read else GOOD_CONVERT)
    keywords = {name: value for name, value in changes.items() if name not in arguments}
    arguments.update({name: value for name, value in changes.items() if name in arguments})
    with pytest.raises(error, match=message):
        function(*arguments.values(), **keywords)
    assert os.listdir(tmp_path) == []


def test_positional_options_are_refused(example):
    with pytest.raises(TypeError):
        plenvik.read(*example("binary"), "lf")


def digests(folder):
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in sorted(os.listdir(folder)) if os.path.isfile(os.path.join(folder, name))}


# label: (definition text, raw bytes, the message's text)
READ_FAILURES = {
    "no such definition": (None, b"", "plenvik: Error: Cannot open '{definition}' for reading."),
    "no such raw log": ("", None, "plenvik: Error: Cannot open '{raw}' for reading."),
    "unknown instrument": ("GADGET X - 0 AS - NONE\n", b"",
                           "plenvik: Error: Unknown Instrument specified in {definition}."),
    "definition is a folder": ("folder", b"", "plenvik: Error:"),
}


@pytest.mark.parametrize("label", list(READ_FAILURES))
def test_a_failed_read_raises_conversion_error_with_the_modules_message(tmp_path, label):
    definition_text, raw_bytes, message = READ_FAILURES[label]
    inputs = tmp_path / "inputs"
    inputs.mkdir()
    definition = str(inputs / "d.def")
    raw = str(inputs / "r.raw")
    if definition_text == "folder":
        os.mkdir(definition)
    elif definition_text is not None:
        logs.write(definition, definition_text)
    if raw_bytes is not None:
        logs.write(raw, raw_bytes)
    before = digests(inputs)
    with pytest.raises(plenvik.ConversionError) as caught:
        plenvik.read(definition, raw)
    expected = message.format(definition=definition, raw=raw)
    assert caught.value.message.startswith(expected)
    assert str(caught.value) == caught.value.message
    assert isinstance(caught.value, Exception) and not isinstance(caught.value, OSError)
    assert digests(inputs) == before


def test_convert_refuses_outputs_that_lead_to_an_input(example, tmp_path):
    definition, raw = example("binary")
    before = digests(tmp_path)
    with pytest.raises(plenvik.ConversionError, match="plenvik: Error:"):
        plenvik.convert(definition, str(tmp_path / "t.txt"), raw, raw, force=True)
    with pytest.raises(plenvik.ConversionError, match="plenvik: Error:"):
        plenvik.convert(definition, definition, raw, str(tmp_path / "o.txt"), force=True)
    assert digests(tmp_path) == before


def test_convert_refuses_to_overwrite_what_plenvik_did_not_write(example, tmp_path):
    definition, raw = example("binary")
    notes = logs.write(str(tmp_path / "notes.txt"), "my notes, not a column file\n")
    with pytest.raises(plenvik.ConversionError,
                       match="holds neither a column file.*force=True overwrites it"):
        plenvik.convert(definition, str(tmp_path / "t.txt"), raw, notes)
    assert open(notes).read() == "my notes, not a column file\n"
    plenvik.convert(definition, str(tmp_path / "t.txt"), raw, notes, force=True)
    assert open(notes, "rb").read().startswith(b"1000 -12.500000")


def test_a_failed_conversion_leaves_the_earlier_text_output(example, tmp_path):
    definition, raw = example("binary")
    output = str(tmp_path / "o.txt")
    plenvik.convert(definition, str(tmp_path / "t.txt"), raw, output)
    earlier = open(output, "rb").read()
    bad = logs.write(str(tmp_path / "bad.def"), "GADGET X - 0 AS - NONE\n")
    with pytest.raises(plenvik.ConversionError, match="Unknown Instrument"):
        plenvik.convert(bad, str(tmp_path / "t.txt"), raw, output)
    assert open(output, "rb").read() == earlier
    assert [name for name in os.listdir(tmp_path) if ".partial-" in name] == []


def test_mat_output_to_a_device_is_refused(example, has_mat):
    if not has_mat:
        pytest.skip("no MAT-file output in this build")
    definition, raw = example("binary")
    with pytest.raises(plenvik.ConversionError,
                       match="Cannot write a MAT-file to '/dev/null': it is not a regular file"):
        plenvik.convert(definition, os.devnull, raw, os.devnull, format="mat")


@pytest.mark.parametrize("format, module, message", [
    ("mat", "mat_module", "no MAT-file output"),
    ("netcdf", "netcdf_module", "no netCDF output"),
])
def test_a_typed_format_without_its_module_is_a_value_error(example, monkeypatch, format, module,
                                                             message):
    import plenvik._plenvik

    monkeypatch.setattr(plenvik._plenvik, module, None)
    definition, raw = example("binary")
    with pytest.raises(ValueError, match=message):
        plenvik.convert(definition, os.devnull, raw, os.devnull, format=format)


# label: (output path in the test's folder, the message's text)
OUTPUT_FAILURES = {
    "output in a missing folder": ("missing/o.txt", "Cannot open '{output}' for writing."),
    "output is a folder": (".", "Cannot open '{output}' for writing."),
}


@pytest.mark.parametrize("label", list(OUTPUT_FAILURES))
def test_an_output_that_cannot_be_written_creates_nothing(example, tmp_path, label):
    definition, raw = example("binary")
    name, message = OUTPUT_FAILURES[label]
    output = str(tmp_path / name)
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(plenvik.ConversionError) as caught:
        plenvik.convert(definition, str(tmp_path / "t.txt"), raw, output)
    assert caught.value.message == "plenvik: Error: " + message.format(output=output)
    assert sorted(os.listdir(tmp_path)) == before


def test_a_path_that_is_not_utf8_is_escaped_in_the_message(tmp_path):
    folder = os.fsencode(str(tmp_path))
    definition = os.path.join(folder, b"d\xff.def")
    logs.write(definition, b"GADGET X - 0 AS - NONE\n")
    raw = logs.write(os.path.join(folder, b"r.raw"), b"")
    for paths, quoted in (((definition, raw), "d\\xff.def"),
                          ((os.path.join(folder, b"none\xfe.def"), raw), "none\\xfe.def")):
        with pytest.raises(plenvik.ConversionError) as caught:
            plenvik.read(*paths)
        assert quoted in caught.value.message
