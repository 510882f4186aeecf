"""The strongest numpy reader of a delimited log that a skilled user would
write: the lines that are frames found with numpy (delimited_lines.py) and
gathered into one text, then `np.loadtxt` (numpy's reader in C) over it, the
header column left out by `usecols`.

The lines kept are those plenvik converts (the header, the count of
delimiters, no blank or tab). What it does not handle, all absent from the
bench logs: a header that does not begin its line; a line break other than
CR LF inside a line; an empty field or one that is not a number (loadtxt
stops with an error, where plenvik gives NaN, or reads the number a field
begins with); a zero byte inside a frame."""
import io
import sys

import numpy as np

from definition import read_definition
from delimited_lines import frame_lines


def read(definition, raw_path):
    records = read_definition(definition)
    header = records[0].ident.encode("latin-1")
    names = [record.name for record in records[1:]]
    raw = np.fromfile(raw_path, dtype=np.uint8)
    starts, ends, is_frame = frame_lines(raw, header, len(names))
    if not is_frame.any():
        return {name: np.empty(0) for name in names}
    lengths = ends - starts + 1
    keep = np.repeat(is_frame, lengths)
    text = raw[:keep.size][keep].tobytes()
    table = np.loadtxt(io.BytesIO(text), delimiter=",", usecols=range(1, len(names) + 1),
                       dtype=np.float64, comments=None, ndmin=2, encoding="latin-1")
    return {name: np.ascontiguousarray(table[:, i]) for i, name in enumerate(names)}


if __name__ == "__main__":
    result = read(sys.argv[1], sys.argv[2])
    print({name: values[:3] for name, values in result.items()})
