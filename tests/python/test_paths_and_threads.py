"""Paths of every kind Python has, non-ASCII names, and conversions on two
threads at once."""
import os
import pathlib
import shutil
import sys
import threading

import pytest

import plenvik
import plenvik_logs as logs

NAMES = {
    "ASCII": ("defs", "instrument.def", "log.raw"),
    "Latin, accents": ("données", "définition.def", "journal brut.raw"),
    "Greek and CJK": ("μετρήσεις", "測定.def", "ログ.raw"),
    "emoji and quotes": ("run 🚢 'a'", "def \"1\".def", "log's.raw"),
}


def place(tmp_path, folder, definition_name, raw_name, kind):
    folder = tmp_path / folder
    folder.mkdir()
    source = os.path.join(logs.EXAMPLES, kind)
    definition = folder / definition_name
    raw = folder / raw_name
    shutil.copy(os.path.join(source, "instrument.def"), definition)
    shutil.copy(os.path.join(source, "log.raw"), raw)
    return folder, definition, raw


# How a path reaches the package: a pathlib.Path, its str, its bytes, or an
# os.PathLike of the caller's own.
class OwnPath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return str(self.path)


SPELLINGS = {"pathlib": lambda p: p, "str": str, "bytes": os.fsencode, "PathLike": OwnPath}


@pytest.mark.parametrize("spelling", list(SPELLINGS))
@pytest.mark.parametrize("names", list(NAMES))
def test_paths_of_every_kind_and_script(tmp_path, names, spelling):
    as_path = SPELLINGS[spelling]
    folder, definition, raw = place(tmp_path, *NAMES[names], "binary")
    columns, info = plenvik.read(as_path(definition), as_path(raw))
    assert columns["DEPTH"].tolist() == [1000, 1250, 65535, 42]
    table, output = folder / "tåble ✓.txt", folder / "cölumns ✓.txt"
    counts = plenvik.convert(as_path(definition), as_path(table), as_path(raw), as_path(output))
    assert counts["frames_converted"] == 4
    assert output.read_bytes() == pathlib.Path(
        logs.EXAMPLES, "binary", "expected-columns.txt").read_bytes()
    assert table.exists()


def test_a_missing_non_ascii_path_is_named_in_the_message(tmp_path):
    missing = tmp_path / "fehlt ü.def"
    with pytest.raises(plenvik.ConversionError) as caught:
        plenvik.read(missing, missing)
    assert caught.value.message == "plenvik: Error: Cannot open '%s' for reading." % missing


@pytest.mark.skipif(sys.platform == "win32" or sys.getfilesystemencoding() != "utf-8",
                    reason="names that are no UTF-8 exist on POSIX systems")
def test_a_name_that_is_no_utf8_reads_through_surrogate_escapes(tmp_path):
    _, definition, raw = place(tmp_path, "raw", "d.def", "log.raw", "binary")
    strange = os.path.join(os.fsencode(tmp_path), b"log-\xff\xfe.raw")
    os.rename(raw, strange)
    name = os.fsdecode(strange)  # holds surrogate escapes
    columns, _ = plenvik.read(definition, name)
    assert columns["PITCH"].tolist() == [-100, 250, -32768, 7]


def test_two_threads_convert_side_by_side(tmp_path):
    binary_def = logs.write(str(tmp_path / "b.def"), logs.ALL_CLASSES_DEFINITION)
    binary_raw = logs.write(str(tmp_path / "b.raw"),
                            logs.binary_log(logs.random_binary_rows(100000)))
    delimited_def = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION)
    delimited_raw = logs.write(str(tmp_path / "d.raw"), logs.delimited_log(100000))
    jobs = {
        "binary read": lambda: plenvik.read(binary_def, binary_raw)[0],
        "delimited read": lambda: plenvik.read(delimited_def, delimited_raw, threads=2)[0],
        "binary text": lambda: plenvik.convert(binary_def, os.devnull, binary_raw,
                                               str(tmp_path / "b.txt")),
        "delimited text": lambda: plenvik.convert(delimited_def, os.devnull, delimited_raw,
                                                  str(tmp_path / "d.txt"), threads=1),
    }
    alone = {}
    for label, job in jobs.items():
        alone[label] = job()
        if label.endswith("text"):
            alone[label] = (alone[label], open(tmp_path / (label[0] + ".txt"), "rb").read())

    for first, second in (("binary read", "delimited read"), ("binary text", "delimited text"),
                          ("binary read", "delimited text")):
        results = {}
        start = threading.Barrier(2)

        def run(label):
            start.wait()
            result = jobs[label]()
            if label.endswith("text"):
                result = (result, open(tmp_path / (label[0] + ".txt"), "rb").read())
            results[label] = result

        threads = [threading.Thread(target=run, args=(label,)) for label in (first, second)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for label in (first, second):
            got, expected = results[label], alone[label]
            if label.endswith("read"):
                assert list(got) == list(expected)
                assert all(got[name].tobytes() == expected[name].tobytes() for name in got), label
            else:
                assert got == expected, label


def test_other_threads_run_while_a_conversion_waits_for_its_log(tmp_path):
    """The GIL is released: a thread that feeds a FIFO to the conversion can
    run at all only when the converting thread does not hold it."""
    definition = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION)
    fifo = str(tmp_path / "log.fifo")
    os.mkfifo(fifo)
    data = logs.delimited_log(20000)

    def feed():
        with open(fifo, "wb") as stream:
            stream.write(data)

    feeder = threading.Thread(target=feed)
    feeder.start()
    columns, _ = plenvik.read(definition, fifo)
    feeder.join()
    expected, _ = plenvik.read(definition, logs.write(str(tmp_path / "d.raw"), data))
    assert columns["AIR_TEMP"].tobytes() == expected["AIR_TEMP"].tobytes()
