"""A hostile user's attacks on convert's outputs, one case each: block
devices, swapped paths over earlier outputs, a file of numbers as the table,
another program's MAT-file as the output, a table that cannot be written, two
conversions into one output at once. After every case each input and each
earlier output that the case does not name holds the bytes it held (by
checksum), and no temporary file is left."""
import hashlib
import os
import shutil
import threading

import pytest

import plenvik
import plenvik_logs as logs

BLOCK_DEVICE = "{block device}"


def digests(folder):
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in sorted(os.listdir(folder)) if os.path.isfile(os.path.join(folder, name))}


def another_programs_mat_file():
    header = b"MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Mon Dec 14 2026 HDF5 schema 1.00 ."
    return header.ljust(512, b" ") + b"\x89HDF\r\n\x1a\n" + bytes(64)


# label: (definition, table, raw, output as convert gets them; files the case
# may change; the start of the ConversionError's message, or None)
CASES = {
    "block device as table": ("d.def", BLOCK_DEVICE, "r.raw", "o.txt", [],
                              "plenvik: Error: TABLE '{table}' is a block device, and is left "
                              "as it is. The paths go DEFINITION TABLE RAW OUTPUT; force=True "
                              "writes to it."),
    "block device as output": ("d.def", "t.txt", "r.raw", BLOCK_DEVICE, [],
                               "plenvik: Error: OUTPUT '{output}' is a block device"),
    "definition and raw swapped": ("r.raw", "t.txt", "d.def", "o.txt", [],
                                   "plenvik: Error: Unknown Instrument specified in {definition}."),
    "numbers as the table": ("d.def", "numbers.txt", "r.raw", "new.txt", [],
                             "plenvik: Error: TABLE '{table}' holds no field table"),
    "the table as the output": ("d.def", "new.txt", "r.raw", "t.txt", [],
                                "plenvik: Error: OUTPUT '{output}' holds neither a column file"),
    "another program's MAT-file as the output": ("d.def", "t.txt", "r.raw", "user.mat", [],
                                                 "plenvik: Error: OUTPUT '{output}' holds"),
    "table on a full device": ("d.def", "/dev/full", "r.raw", "o.txt", ["o.txt"],
                               "plenvik: Error: Writing '/dev/full' failed."),
}


@pytest.mark.parametrize("label", list(CASES))
def test_outputs_under_attack(tmp_path, label):
    definition, table, raw, output, changed, message = CASES[label]
    folder = str(tmp_path)
    shutil.copy(os.path.join(logs.EXAMPLES, "binary", "instrument.def"), tmp_path / "d.def")
    shutil.copy(os.path.join(logs.EXAMPLES, "binary", "log.raw"), tmp_path / "r.raw")
    logs.write(str(tmp_path / "numbers.txt"), "1 2 3\r\n")
    with open(tmp_path / "user.mat", "wb") as user_mat:
        user_mat.write(another_programs_mat_file())
    # Earlier outputs of a good run.
    plenvik.convert(str(tmp_path / "d.def"), str(tmp_path / "t.txt"), str(tmp_path / "r.raw"),
                    str(tmp_path / "o.txt"))
    expected_columns = open(tmp_path / "o.txt", "rb").read()
    paths = {}
    for name, given in zip(("definition", "table", "raw", "output"),
                           (definition, table, raw, output)):
        if given == BLOCK_DEVICE:
            given = str(tmp_path / "disk")
            try:
                os.mknod(given, 0o600 | 0o060000, os.makedev(7, 251))
            except (PermissionError, OSError) as error:
                pytest.skip("cannot make a block device node here: %s" % error)
        elif given and not given.startswith("/"):
            given = str(tmp_path / given)
        paths[name] = given
    before = digests(folder)
    if message is None:
        plenvik.convert(*paths.values())
    else:
        with pytest.raises(plenvik.ConversionError) as caught:
            plenvik.convert(*paths.values())
        assert caught.value.message.startswith(message.format(**paths))
    after = digests(folder)
    for name in changed:
        assert open(tmp_path / name, "rb").read() == expected_columns
        before.pop(name, None)
        after.pop(name, None)
    assert after == before
    assert [name for name in os.listdir(folder) if ".partial-" in name] == []


def test_two_conversions_into_one_output_leave_one_whole_output(tmp_path):
    definition = shutil.copy(os.path.join(logs.EXAMPLES, "delimited", "instrument.def"),
                             tmp_path / "d.def")
    raw = str(tmp_path / "big.raw")
    piece = open(os.path.join(logs.EXAMPLES, "delimited", "log.raw"), "rb").read()
    with open(raw, "wb") as log:
        log.write(piece * max(1, (8 << 20) // len(piece)))
    plenvik.convert(str(definition), str(tmp_path / "t.txt"), raw, str(tmp_path / "single.txt"))
    errors = []

    def run():
        try:
            plenvik.convert(str(definition), str(tmp_path / "t.txt"), raw,
                            str(tmp_path / "shared.txt"))
        except Exception as error:  # reported below, on the test's thread
            errors.append(error)

    threads = [threading.Thread(target=run) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert open(tmp_path / "shared.txt", "rb").read() == open(tmp_path / "single.txt", "rb").read()
    assert [name for name in os.listdir(tmp_path) if ".partial-" in name] == []
