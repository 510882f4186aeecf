"""The strongest pandas reader of a delimited log that a skilled user would
write: `read_csv` with its C engine, told the frame's shape (no header row,
the header column dropped by `usecols`, every value column float64 by
`dtype`, empty and "NA"-like fields as NaN), and the lines that are not
frames that plenvik converts passed over by `skiprows` (found with numpy,
delimited_lines.py: the header, the count of delimiters, no blank or tab), so
that the C engine parses only frames and never falls back to objects.

What it does not handle of the log's rules, all absent from the bench logs:
a header that does not begin its line; a line break other than CR LF inside
a line; a field such as "7x" that begins with a number (plenvik reads 7,
read_csv cannot read the column as float64 and stops); a zero byte inside a
frame; a field that reads as NaN in pandas but not in plenvik or the other
way round ("NA", "null", "inf" spelled as pandas does not read it)."""
import sys

import numpy as np
import pandas as pd

from definition import read_definition
from delimited_lines import frame_lines


def read(definition, raw_path):
    records = read_definition(definition)
    header = records[0].ident.encode("latin-1")
    names = [record.name for record in records[1:]]
    raw = np.fromfile(raw_path, dtype=np.uint8)
    _, _, is_frame = frame_lines(raw, header, len(names))
    skip = np.flatnonzero(~is_frame)
    frame = pd.read_csv(raw_path, engine="c", header=None, names=["header"] + names,
                        usecols=names, dtype={name: np.float64 for name in names},
                        skiprows=set(skip.tolist()), nrows=int(is_frame.sum()),
                        skip_blank_lines=False, na_filter=True, quoting=3,
                        encoding="latin-1")  # any byte may stand in a log
    return {name: frame[name].to_numpy() for name in names}


if __name__ == "__main__":
    result = read(sys.argv[1], sys.argv[2])
    print({name: values[:3] for name, values in result.items()})
