"""Which lines of a delimited log are frames, found with numpy: a skilled
user's first step before handing the text to a reader of columns, since a
log mixes the instrument's frames with other lines."""
import numpy as np


def _per_line(raw, mask, ends):
    """How many bytes of `mask` each line holds, the line ending at `ends`."""
    places = np.flatnonzero(mask)
    counts = np.searchsorted(places, ends)
    counts[1:] -= counts[:-1].copy()
    return counts


def frame_lines(raw, header, fields):
    """(starts, ends, is_frame) of every line ended by LF: where it begins,
    where its LF stands, and whether it is a frame that plenvik converts: it
    begins with the header text, ends with CR LF, holds `fields` delimiters
    and no blank or tab. Text after the last LF is no line: a frame without
    its line end gives nothing."""
    ends = np.flatnonzero(raw == 10)
    starts = np.empty_like(ends)
    starts[:1] = 0
    starts[1:] = ends[:-1] + 1
    is_frame = (ends - starts) >= len(header) + 1
    for k, byte in enumerate(header):
        at = np.minimum(starts + k, raw.size - 1)
        is_frame &= raw[at] == byte
    # A frame ends at CR LF.
    is_frame &= raw[np.maximum(ends - 1, 0)] == 13
    is_frame &= _per_line(raw, raw == 44, ends) == fields
    is_frame &= _per_line(raw, (raw == 32) | (raw == 9), ends) == 0
    return starts, ends, is_frame
