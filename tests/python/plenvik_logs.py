"""Small definitions and logs for the Python tests, made on the spot, and the
command line's MAT-file read back with h5py as the reference."""
import os
import struct
import subprocess

import numpy

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")

# Every class a binary field can have, a field that is not decoded (BX: a
# double column of zeros), and names that the MAT-file has to change.
ALL_CLASSES_DEFINITION = """\
# name       ident  aux1  size  enc  aux2  kind
INSTRUMENT SYNC01 - 6 AS - NONE
PITCH cdeg - 2 BS - NONE
DEPTH cm - 2 BU - NONE
end mm - 4 BS - NONE
1st.count n - 4 BU - COUNT
TEMP-2 degC - 4 BF - NONE
PRESSURE Pa - 8 BD - NONE
SPARE - - 2 BX - NONE
CHECK SUM - 1 BU - NONE
"""
_FRAME = struct.Struct(">6shHiIfdH")

EXTREME_ROWS = [
    (-32768, 0, -2147483648, 0, float("nan"), float("-inf"), True),
    (32767, 65535, 2147483647, 4294967295, float("inf"), -0.0, False),
    (0, 1, -1, 1, 1e-45, 5e-324, True),
    (-1, 65534, 123456789, 4000000000, -3.4028234663852886e38, 1.7976931348623157e308, True),
]


def _framed(frames):
    """A log of (frame bytes, checksum right) pairs: each frame followed by
    its checksum byte (a wrong one where not right), with noise before the
    first and after every third."""
    out = bytearray(b"boot noise\x00SYNC0")
    for index, (body, right) in enumerate(frames):
        checksum = -sum(body) % 256
        out += body + bytes([checksum if right else (checksum + 1) % 256])
        if index % 3 == 0:
            out += b"junk"
    return bytes(out)


def binary_log(rows):
    """Frames of ALL_CLASSES_DEFINITION for rows of (int16, uint16, int32,
    uint32, float32, float64, checksum right), with noise between them."""
    return _framed((_FRAME.pack(b"SYNC01", *values, 0xBEEF), right) for *values, right in rows)


def random_binary_rows(count, seed=1):
    rng = numpy.random.default_rng(seed)
    return [
        (int(rng.integers(-32768, 32768)), int(rng.integers(0, 65536)),
         int(rng.integers(-2**31, 2**31)), int(rng.integers(0, 2**32)),
         float(numpy.float32(rng.normal(0, 1000))), float(rng.normal(0, 1e6)),
         bool(rng.random() > 0.1))
        for _ in range(count)
    ]


# Every integer width and both byte orders: big-endian integers of 1 and 8
# bytes (the column text writes "0.0" for them, the typed outputs their
# values) and every little-endian type.
WIDTHS_DEFINITION = """\
# name       ident  aux1  size  enc  aux2  kind
INSTRUMENT SYNC01 - 6 AS - NONE
B_S8 - - 1 BS - NONE
B_U8 - - 1 BU - NONE
B_S64 - - 8 BS - NONE
B_U64 us - 8 BU - NONE
L_S8 - - 1 LS - NONE
L_U8 flags - 1 LU - NONE
L_S16 - - 2 LS - NONE
L_U16 - - 2 LU - NONE
L_S32 - - 4 LS - NONE
L_U32 - - 4 LU - COUNT
L_S64 - - 8 LS - NONE
L_U64 us - 8 LU - NONE
L_F32 degC - 4 LF - NONE
L_F64 Pa - 8 LD - NONE
CHECK SUM - 1 BU - NONE
"""
# The records whose column text is "0.0" whatever their value.
WIDTHS_ZERO_TEXT = ("B_S8", "B_U8", "B_S64", "B_U64")
_WIDTHS_BIG = struct.Struct(">6sbBqQ")
_WIDTHS_LITTLE = struct.Struct("<bBhHiIqQfd")

WIDTH_EXTREME_ROWS = [
    (-128, 0, -2**63, 0, -128, 0, -32768, 0, -2**31, 0, -2**63, 0, float("nan"), float("-inf"),
     True),
    (127, 255, 2**63 - 1, 2**64 - 1, 127, 255, 32767, 65535, 2**31 - 1, 2**32 - 1, 2**63 - 1,
     2**64 - 1, float("inf"), -0.0, False),
    (-1, 1, -1, 2**63, -1, 1, -1, 1, -1, 1, -1, 2**63, -0.0, float("nan"), True),
    (0, 128, 1700000000000000, 1700000000000000, 0, 128, 0, 32768, 0, 2**31, 0,
     1700000000000000, -3.4028234663852886e38, 1.7976931348623157e308, True),
]


def widths_log(rows):
    """Frames of WIDTHS_DEFINITION for rows of its fourteen values and the
    checksum verdict, with noise between them."""
    return _framed((_WIDTHS_BIG.pack(b"SYNC01", *values[:4]) + _WIDTHS_LITTLE.pack(*values[4:]),
                    right) for *values, right in rows)


def random_width_rows(count, seed=3):
    rng = numpy.random.default_rng(seed)

    def integer(bits, signed):
        low, high = (-2**(bits - 1), 2**(bits - 1)) if signed else (0, 2**bits)
        return int(rng.integers(low, high, dtype=numpy.int64 if signed else numpy.uint64)
                   if bits == 64 else rng.integers(low, high))

    return [
        (integer(8, True), integer(8, False), integer(64, True), integer(64, False),
         integer(8, True), integer(8, False), integer(16, True), integer(16, False),
         integer(32, True), integer(32, False), integer(64, True), integer(64, False),
         float(numpy.float32(rng.normal(0, 1000))), float(rng.normal(0, 1e6)),
         bool(rng.random() > 0.1))
        for _ in range(count)
    ]


def example_file(kind, name):
    with open(os.path.join(EXAMPLES, kind, name), "rb") as stream:
        return stream.read()


DELIMITED_DEFINITION = example_file("delimited", "instrument.def").decode()

# A delimited definition in Windows' code page and its twin in UTF-8, with a
# record named like the netCDF dimension; both read as NAMED_UNITS.
TEXT_DEFINITIONS = {
    "windows-1252": b"VLF_INSTRUMENT $WXMDA - 0 AS - NONE\n"
                    b"frame \xb0C - 0 AS - NONE\nTEMP \x80/m\xb3 - 0 AS - NONE\n",
    "utf-8": "VLF_INSTRUMENT $WXMDA - 0 AS - NONE\n"
             "frame °C - 0 AS - NONE\nTEMP €/m³ - 0 AS - NONE\n".encode(),
}
NAMED_UNITS = {"frame_2": "°C", "TEMP": "€/m³"}
TEXT_LOG = b"$WXMDA,1,2\r\n$WXMDA,3,4\r\n"

ODD_FIELDS = ["abc", "7x", "0.0", "-0", "1e3", "inf", "nan", "0x1p-3", "+.5", "-", "00012"]


def delimited_log(count, seed=2, line_end=b"\r\n", odd_fields=ODD_FIELDS):
    """Lines of the example's delimited instrument: mostly numbers, some odd
    fields (from odd_fields), a frame with a blank and one with too few fields
    now and then."""
    rng = numpy.random.default_rng(seed)
    lines = [b"logger boot"]
    for index in range(count):
        fields = []
        for _ in range(5):
            if rng.random() < 0.05:
                fields.append(odd_fields[int(rng.integers(len(odd_fields)))])
            else:
                fields.append("%.*f" % (int(rng.integers(0, 4)), rng.normal(0, 500)))
        if index % 97 == 5:
            fields[2] = " " + fields[2]
        if index % 89 == 7:
            fields.pop()
        lines.append(("$WXMDA," + ",".join(fields)).encode())
    return line_end.join(lines) + line_end


def write(path, data):
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode) as stream:
        stream.write(data)
    return path


def mat_file(program, definition, raw, work):
    """The command line's MAT-file of the log, in `work`."""
    mat = os.path.join(work, "reference.mat")
    subprocess.run([program, "-q", "--force", "--format=mat", definition,
                    os.path.join(work, "reference.table"), raw, mat],
                   check=True, stdout=subprocess.DEVNULL)
    return mat


def _text(dataset):
    """A char array of the MAT-file: UTF-16 codes, one column per row of text."""
    codes = numpy.asarray(dataset)
    return ["".join(map(chr, row)).rstrip() for row in codes.T]


def read_mat(path):
    """(columns, description) of a MAT-file as h5py reads it: the variables in
    the description's order, then checksum_ok as bool and frame_offset, each
    an array of its class; the description's texts and counts."""
    import h5py

    with h5py.File(path, "r") as f:
        info = f["plenvik_info"]
        variables = _text(info["variables"]) if "variables" in info else []
        description = {
            "variables": variables,
            "names": _text(info["names"]) if "names" in info else [],
            "units": _text(info["units"]) if "units" in info else [],
            "header": "".join(map(chr, numpy.asarray(info["header"]).ravel())),
            "instrument": "".join(map(chr, numpy.asarray(info["instrument"]).ravel())),
            "counts": {name: int(numpy.asarray(info[name]).item())
                       for name in info if numpy.asarray(info[name]).dtype == numpy.float64
                       and numpy.asarray(info[name]).size == 1},
            "classes": {},
        }
        columns = {}
        extra = [name for name in ("checksum_ok", "frame_offset") if name in f]
        for name in variables + extra:
            dataset = f[name]
            description["classes"][name] = dataset.attrs["MATLAB_class"].decode()
            values = numpy.asarray(dataset)
            if values.ndim == 2:  # MATLAB's N-by-1 is h5py's 1-by-N
                values = values[0]
            if name == "checksum_ok":
                values = values.astype(bool)
            columns[name] = values
    return columns, description
