"""plenvik.read and plenvik.convert warn where the command line warns: the
same messages, each a PlenvikWarning of its kind, with the remedy in Python's
words."""
import subprocess
import warnings

import pytest

import plenvik
import plenvik_logs as logs

# Where the command line puts each kind: checksum messages on standard
# output, the rest on standard error.
_LINE_END_CLI = "--line-end=lf reads such logs"
_LINE_END_PYTHON = 'line_end="lf" reads such logs'


def _example(kind, name):
    return logs.example_file(kind, name)


CASES = {
    "line_feed_log": (_example("delimited", "instrument.def"),
                      _example("delimited", "log.raw").replace(b"\r\n", b"\n"),
                      plenvik.LineEndWarning),
    "delimiter_in_header": (b"VLF_INSTRUMENT $WX,MDA - 0 AS - NONE\nVALUE v - 0 AS - NONE\n",
                            b"$WX,MDA,1\r\n", plenvik.DefinitionWarning),
    "line_passed_over_for_a_tab": (b"VLF_INSTRUMENT $X - 0 AS - NONE\nA\tu - 0 AS - NONE\n"
                                   b"B u - 0 AS - NONE\n", b"$X,1,2\r\n",
                                   plenvik.DefinitionWarning),
    "zero_byte_in_definition": (b"INSTRUMENT HD - 2 AS - NONE\nA u - 2 B\0U - NONE\n"
                                b"B u - 2 BU - NONE\n", b"HD\0\1\0\2", plenvik.DefinitionWarning),
    "checksum_mismatch": (_example("binary", "instrument.def"), _example("binary", "log.raw"),
                          plenvik.ChecksumWarning),
}


def _files(tmp_path, label):
    definition, raw, category = CASES[label]
    return (logs.write(str(tmp_path / "d.def"), definition),
            logs.write(str(tmp_path / "r.raw"), raw), category)


def _cli_warnings(program, definition, raw, work):
    """The command line's warnings of a conversion, as Python words them."""
    run = subprocess.run([program, "-q", "--force", definition, str(work / "cli.table"), raw,
                          str(work / "cli.txt")], capture_output=True, text=True)
    lines = run.stdout.splitlines() + [
        line for line in run.stderr.splitlines()
        if ": warning: " in line or line.endswith("more warnings left out")
        or line.endswith(_LINE_END_CLI)]
    return sorted(line.replace(_LINE_END_CLI, _LINE_END_PYTHON) for line in lines)


def _caught(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        call()
    return caught


@pytest.mark.parametrize("entry", ["read", "convert"])
@pytest.mark.parametrize("label", list(CASES))
def test_warns_where_the_command_line_warns(tmp_path, text_program, label, entry):
    definition, raw, category = _files(tmp_path, label)
    if entry == "read":
        caught = _caught(lambda: plenvik.read(definition, raw))
    else:
        caught = _caught(lambda: plenvik.convert(definition, str(tmp_path / "t.table"), raw,
                                                 str(tmp_path / "out.txt")))
    assert caught, "no warning"
    assert {type(warning.message) for warning in caught} == {category}
    assert all(issubclass(warning.category, plenvik.PlenvikWarning) for warning in caught)
    # The warning points at the caller's line, not into the package.
    assert {warning.filename for warning in caught} == {__file__}
    expected = _cli_warnings(text_program, definition, raw, tmp_path)
    assert sorted(str(warning.message) for warning in caught) == expected


def test_read_keeps_the_messages_of_every_kind_in_info(tmp_path):
    definition, raw, _ = _files(tmp_path, "line_feed_log")
    with pytest.warns(plenvik.LineEndWarning):
        _, info = plenvik.read(definition, raw)
    assert info["message_count"] == 1
    assert info["messages"][0].endswith(_LINE_END_PYTHON)


def test_lf_line_ends_asked_for_give_no_line_end_warning(tmp_path):
    definition, raw, _ = _files(tmp_path, "line_feed_log")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        columns, _ = plenvik.read(definition, raw, line_end="lf")
    assert len(columns["frame_offset"]) == 4


def test_many_checksum_mismatches_warn_ten_times_and_count_the_rest(tmp_path):
    definition = logs.write(str(tmp_path / "bad.def"),
                            "INSTRUMENT HD - 2 AS - NONE\nA u - 2 BU - NONE\n"
                            "CHECK SUM - 1 BU - NONE\n")
    raw = logs.write(str(tmp_path / "bad.raw"), b"HD\0\1\1" * 500)
    caught = _caught(lambda: plenvik.read(definition, raw))
    assert [warning.category for warning in caught] == [plenvik.ChecksumWarning] * 11
    assert "490 more checksum messages" in str(caught[-1].message)


def test_a_warning_made_an_error_raises_its_category(tmp_path):
    definition, raw, _ = _files(tmp_path, "delimiter_in_header")
    with warnings.catch_warnings():
        warnings.simplefilter("error", plenvik.PlenvikWarning)
        with pytest.raises(plenvik.DefinitionWarning, match="holds the delimiter"):
            plenvik.read(definition, raw)


@pytest.mark.parametrize("entry", ["read", "convert"])
def test_a_failed_conversion_warns_then_raises(tmp_path, text_program, entry):
    # The binary log given as the definition: zero bytes in its lines, and
    # no instrument.
    raw = logs.write(str(tmp_path / "r.raw"), _example("binary", "log.raw"))
    definition = logs.write(str(tmp_path / "d.def"), _example("binary", "log.raw"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(plenvik.ConversionError, match="Unknown Instrument"):
            if entry == "read":
                plenvik.read(definition, raw)
            else:
                plenvik.convert(definition, str(tmp_path / "t.table"), raw,
                                str(tmp_path / "out.txt"))
    assert caught and {warning.category for warning in caught} == {plenvik.DefinitionWarning}
    assert sorted(str(warning.message) for warning in caught) == _cli_warnings(
        text_program, definition, raw, tmp_path)
