"""Which lines of a delimited log are frames that plenvik converts, found
with numpy: a skilled user's first step before handing the text to a reader
of columns, since a log mixes the instrument's frames with other lines."""
import numpy as np

# The log is compared a block at a time: a block's temporaries stay in the
# processor's caches and reuse freed memory, where temporaries as large as
# the log would each cost a page fault per 4 KiB.
_BLOCK = 1 << 20


def _places(raw, test):
    """Where `test` (of a block of bytes) holds, over the whole log."""
    found = [np.flatnonzero(test(raw[start:start + _BLOCK])) + start
             for start in range(0, raw.size, _BLOCK)]
    return np.concatenate(found) if found else np.empty(0, dtype=np.int64)


def _per_line(places, ends):
    """How many of `places` each line holds, the lines ending at `ends`."""
    counts = np.searchsorted(places, ends)
    counts[1:] -= counts[:-1].copy()
    return counts


def _count_per_line(raw, byte, starts, ends):
    """How many times `byte` stands in each line: summed over the lines of
    about a block at a time, since there are as many delimiters as numbers."""
    counts = np.empty(starts.size, dtype=np.int64)
    first = 0
    while first < starts.size:
        last = max(first + 1, int(np.searchsorted(starts, starts[first] + _BLOCK)))
        begin = starts[first]
        mask = raw[begin:ends[last - 1] + 1] == byte
        counts[first:last] = np.add.reduceat(mask, starts[first:last] - begin, dtype=np.int64)
        first = last
    return counts


def frame_lines(raw, header, fields):
    """(starts, ends, is_frame) of every line ended by LF: where it begins,
    where its LF stands, and whether it is a frame that plenvik converts: it
    begins with the header text, ends with CR LF, holds `fields` delimiters
    and no blank or tab. Text after the last LF is no line: a frame without
    its line end gives nothing."""
    ends = _places(raw, lambda block: block == 10)
    starts = np.empty_like(ends)
    starts[:1] = 0
    starts[1:] = ends[:-1] + 1
    is_frame = (ends - starts) >= len(header) + 1
    for k, byte in enumerate(header):
        at = np.minimum(starts + k, raw.size - 1)
        is_frame &= raw[at] == byte
    # A frame ends at CR LF.
    is_frame &= raw[np.maximum(ends - 1, 0)] == 13
    is_frame &= _count_per_line(raw, 44, starts, ends) == fields
    is_frame &= _per_line(_places(raw, lambda block: (block == 32) | (block == 9)), ends) == 0
    return starts, ends, is_frame
