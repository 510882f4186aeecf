#!/usr/bin/env python3
"""The MAT-file of `plenvik --format=mat`, read with h5py as a Python user
would, holds the column text's values with each column's class.

    read_mat_with_h5py.py PLENVIK EXAMPLES_DIR
"""
import math
import os
import subprocess
import sys
import tempfile

import h5py
import numpy

CLASSES = {
    "int16": numpy.int16, "uint16": numpy.uint16, "int32": numpy.int32,
    "uint32": numpy.uint32, "single": numpy.float32, "double": numpy.float64,
    "logical": numpy.uint8,
}

EXAMPLES = {
    "binary": (["DEPTH", "WATER_TEMP", "PITCH", "PING_COUNT", "PRESSURE"],
               ["uint16", "single", "int16", "uint32", "double"]),
    "delimited": (["WIND_SPEED", "WIND_DIR", "AIR_TEMP", "PRESSURE", "RAIN_COUNT"],
                  ["double"] * 5),
}


def text(dataset):
    """A char array of the file: UTF-16 codes, one column per row of text."""
    codes = numpy.asarray(dataset)
    return ["".join(map(chr, row)).rstrip() for row in codes.T]


def same(value, token, binary):
    if token == "0.0":
        # A zero, or a delimited field without a number, which is missing.
        return value == 0 or (not binary and math.isnan(value))
    if math.isnan(value):
        return token in ("nan", "-nan")
    if binary:
        printed = "%d" % value if isinstance(value, numpy.integer) else "%f" % value
        return printed == token
    return float(value) == float(token)


def check(program, examples, work, kind):
    names, classes = EXAMPLES[kind]
    definition = os.path.join(examples, kind, "instrument.def")
    raw = os.path.join(examples, kind, "log.raw")
    mat = os.path.join(work, kind + ".mat")
    columns = os.path.join(work, kind + ".txt")
    subprocess.run([program, "--format=mat", definition, os.path.join(work, "t1"), raw, mat],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([program, definition, os.path.join(work, "t2"), raw, columns],
                   check=True, stdout=subprocess.DEVNULL)
    with open(columns) as stream:
        rows = [line.split() for line in stream if line.strip()]
    failures = []
    with h5py.File(mat, "r") as f:
        info = f["plenvik_info"]
        if text(info["variables"]) != names:
            failures.append("%s: variables %s" % (kind, text(info["variables"])))
        if int(numpy.asarray(info["complete"]).item()) != 1:
            failures.append("%s: not complete" % kind)
        for column, (name, matlab_class) in enumerate(zip(names, classes)):
            dataset = f[name]
            values = numpy.asarray(dataset)[0]  # MATLAB's N-by-1 is h5py's 1-by-N
            stored_class = dataset.attrs["MATLAB_class"].decode()
            if stored_class != matlab_class or values.dtype != CLASSES[matlab_class]:
                failures.append("%s: %s is %s / %s" % (kind, name, stored_class, values.dtype))
            if len(values) != len(rows):
                failures.append("%s: %s has %d rows" % (kind, name, len(values)))
                continue
            for row, value in enumerate(values):
                if not same(value, rows[row][column], kind == "binary"):
                    failures.append("%s: %s row %d is %r, the text has %s"
                                    % (kind, name, row, value, rows[row][column]))
        if kind == "binary":
            verdicts = f["checksum_ok"]
            if (verdicts.attrs["MATLAB_class"].decode() != "logical"
                    or list(numpy.asarray(verdicts)[0]) != [1, 1, 0, 1]):
                failures.append("binary: checksum_ok is %r" % numpy.asarray(verdicts))
    return failures


def main():
    program, examples = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for kind in EXAMPLES:
            failures += check(program, examples, work, kind)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
