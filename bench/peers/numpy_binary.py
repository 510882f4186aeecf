"""The strongest numpy reader of a binary log that a skilled user would write:
rows as `plenvik.read` gives them (each field in its own class, the checksum
verdict, where each frame begins), without a Python loop over frames.

- Header positions: the header's first four bytes compared as one word over
  four shifted word views of the log, np.flatnonzero of each, then the rest
  of the header checked at those places only.
- Values: a structured dtype of the frame's big-endian (or little-endian)
  fields laid over each stretch of frames that follow one another back to
  back, converted to native arrays in one step per field.
- Checksums: the bytes up to and including the checksum byte summed by a
  reduction in uint8 arithmetic, which wraps modulo 256; a frame is right
  when that sum is 0.

The log's own rules that such a reader must respect: the scan resumes one
byte after each header, so a header inside a frame's values starts a frame of
its own; decoding reverses each big-endian field in place, and later headers
are searched in the reversed bytes. The fast road holds only where no two
frames overlap and the reversed fields make no new header; both are checked
(the second by gathering, at each place where the header's first byte lands
once the fields are reversed, the bytes that would follow it there), and
where either fails the reader falls back to a plain sequential scan in
Python, exact but slow. Not handled: encodings other than B or L followed by
S, U, F or D of the usual sizes (such a field is given as float64 zeros, as
plenvik gives a field it does not decode, but any other class plenvik may
give for it is not reproduced), header records whose size is shorter than
the header text, frames of no bytes, and record names that plenvik changes
to make them variable names (the same name twice, say): the columns keep the
definition's names.
"""
import sys

import numpy as np

from definition import is_checksum, read_definition

_CODES = {("S", 1): "i1", ("U", 1): "u1", ("S", 2): "i2", ("U", 2): "u2",
          ("S", 4): "i4", ("U", 4): "u4", ("S", 8): "i8", ("U", 8): "u8",
          ("F", 4): "f4", ("D", 8): "f8"}


class Layout:
    def __init__(self, records):
        head = records[0]
        self.header = head.ident.encode("latin-1")
        self.length = sum(record.size for record in records)
        self.fields = []  # (name, offset, size, numpy code or None, big-endian)
        self.checksum_at = None
        position = head.size
        for record in records[1:]:
            if is_checksum(record):
                if self.checksum_at is None:
                    self.checksum_at = position
                continue
            order = record.encoding[:1]
            code = _CODES.get((record.encoding[1:2], record.size)) if order in "BL" else None
            self.fields.append((record.name, position, record.size, code, order == "B"))
            position += record.size
        if len(self.header) > head.size:
            raise NotImplementedError("a header record shorter than its text")
        if self.length <= 0:
            raise NotImplementedError("a frame of no bytes")
        big = [(name, offset, (">" if big else "<") + code)
               for name, offset, _, code, big in self.fields if code and record_size(code) > 1]
        small = [(name, offset, code) for name, offset, _, code, _ in self.fields
                 if code and record_size(code) == 1]
        decoded = big + small
        self.stored = np.dtype({"names": [f[0] for f in decoded],
                                "formats": [f[2] for f in decoded],
                                "offsets": [f[1] for f in decoded],
                                "itemsize": self.length})
        # Every field of 2, 4 or 8 bytes is reversed in place when decoded,
        # whatever its class.
        self.reversed_fields = [(offset, size) for _, offset, size, _, big in self.fields
                                if big and size in (2, 4, 8)]


def record_size(code):
    return int(code[1:])


# Temporaries are made per block of the log: a block's comparisons stay in
# the processor's caches and reuse freed memory, where temporaries as large as
# the log would each cost a page fault per 4 KiB.
_BLOCK = 1 << 20


def header_positions(raw, header):
    """Every place where the header text begins, in order."""
    h = len(header)
    found = []
    for start in range(0, raw.size, _BLOCK):
        places = _positions_in(raw[start:start + _BLOCK + h - 1], header)
        found.append(places[places < _BLOCK] + start)
    return np.concatenate(found) if found else np.empty(0, dtype=np.int64)


def _positions_in(raw, header):
    """header_positions of one block: the header's first bytes compared as
    one word over shifted word views (a bool temporary of a quarter of the
    block each, rather than one per byte), the rest checked at those places
    only."""
    h = len(header)
    n = raw.size
    if h == 0 or n < h:
        return np.empty(0, dtype=np.int64)
    width = 4 if h >= 4 else 2 if h >= 2 else 1
    word = int.from_bytes(header[:width], "little")
    hits = []
    for shift in range(width):
        usable = (n - shift) - (n - shift) % width
        if usable < width:
            continue
        words = raw[shift:shift + usable].view("<u%d" % width)
        hits.append(np.flatnonzero(words == word) * width + shift)
    hits = np.sort(np.concatenate(hits)) if len(hits) > 1 else hits[0]
    hits = hits[hits <= n - h]
    for k in range(width, h):
        hits = hits[raw[hits + k] == header[k]]
    return hits


def _runs(positions, length):
    """Splits frame starts into stretches of frames back to back."""
    if positions.size == 0:
        return []
    breaks = np.flatnonzero(np.diff(positions) != length) + 1
    bounds = np.concatenate(([0], breaks, [positions.size]))
    return [(int(bounds[i]), int(bounds[i + 1])) for i in range(bounds.size - 1)]


def _joined(parts, dtype):
    if not parts:
        return np.empty(0, dtype=dtype)
    return parts[0] if len(parts) == 1 else np.concatenate(parts)


def _reversal_keeps_headers(raw, start, count, layout):
    """Whether the `count` frames back to back from `start`, once decoding
    has reversed their big-endian fields where they lie, hold the header
    text nowhere but at their starts (whose header bytes decoding leaves
    alone), a place that straddles their end included. A decoded byte is a
    raw byte at a mirrored place (the reversal is its own inverse), so the
    check gathers a few bytes at each place where the header's first byte
    lands, and copies nothing of the log."""
    length, header, h = layout.length, layout.header, len(layout.header)
    size = count * length
    mirror = np.arange(length, dtype=np.int64)
    for offset, width in layout.reversed_fields:
        mirror[offset:offset + width] = mirror[offset:offset + width][::-1]
    places = np.flatnonzero(raw[start:start + size] == header[0])
    offsets = places % length
    moved = offsets != 0
    places = places[moved] - offsets[moved] + mirror[offsets[moved]]
    places = places[places + h <= raw.size - start]
    for k in range(1, h):
        at = places + k
        inside = at < size
        decoded = np.where(inside, at - at % length + mirror[at % length], at)
        places = places[raw[decoded + start] == header[k]]
        if places.size == 0:
            return True
    return places.size == 0


def read(definition, raw_path, strict=True):
    """The columns of `raw_path`. With strict=False the reversal's effect on
    later headers is not checked: faster, and right wherever no value's
    reversed bytes spell the header."""
    layout = Layout(read_definition(definition))
    raw = np.fromfile(raw_path, dtype=np.uint8)
    positions = header_positions(raw, layout.header)
    frames = positions[positions + layout.length <= raw.size]
    if frames.size and np.any(np.diff(positions) < layout.length):
        return _sequential(layout, raw)  # frames overlap
    runs = _runs(frames, layout.length)
    native = layout.stored.newbyteorder("=")
    values = {name: [] for name in layout.stored.names}
    for begin, end in runs:
        start, stop = int(frames[begin]), int(frames[begin]) + (end - begin) * layout.length
        stored = raw[start:stop].view(layout.stored)
        for name in layout.stored.names:
            values[name].append(stored[name].astype(native[name]))
        if strict and layout.reversed_fields:
            # A block of frames at a time (see _BLOCK); a header that
            # straddles a block's end reaches only into the next frame's
            # header bytes, which decoding leaves alone.
            per_block = max(1, _BLOCK // layout.length)
            for first in range(0, end - begin, per_block):
                if not _reversal_keeps_headers(raw, start + first * layout.length,
                                               min(per_block, end - begin - first), layout):
                    return _sequential(layout, raw)  # the reversal made a header
    columns = {}
    for name, _, _, code, _ in layout.fields:
        columns[name] = (np.zeros(frames.size, dtype=np.float64) if code is None
                         else _joined(values[name], code))
    if layout.checksum_at is not None:
        # uint8 arithmetic wraps modulo 256: a right frame sums to 0.
        columns["checksum_ok"] = _joined(
            [raw[int(frames[b]):int(frames[b]) + (e - b) * layout.length]
             .reshape(e - b, layout.length)[:, :layout.checksum_at + 1]
             .sum(axis=1, dtype=np.uint8) == 0 for b, e in runs], bool)
    columns["frame_offset"] = frames.astype(np.uint64)
    return columns


def _sequential(layout, raw):
    """The scan as the log's rules state it, frame by frame: exact, and as
    slow as Python."""
    data = bytearray(raw.tobytes())
    rows = {name: [] for name, *_ in layout.fields}
    ok, offsets = [], []
    at = data.find(layout.header)
    while at >= 0:
        if at + layout.length <= len(data):
            for name, offset, size, code, big in layout.fields:
                where = at + offset
                if big and size in (2, 4, 8):
                    data[where:where + size] = data[where:where + size][::-1]
                if code is None:
                    rows[name].append(0.0)
                else:
                    rows[name].append(np.frombuffer(bytes(data[where:where + size]),
                                                    dtype="<" + code)[0])
            if layout.checksum_at is not None:
                ok.append(sum(data[at:at + layout.checksum_at + 1]) % 256 == 0)
            offsets.append(at)
        at = data.find(layout.header, at + 1)
    columns = {name: np.array(values, dtype=code or np.float64)
               for (name, _, _, code, _), values in zip(layout.fields, rows.values())}
    if layout.checksum_at is not None:
        columns["checksum_ok"] = np.array(ok, dtype=bool)
    columns["frame_offset"] = np.array(offsets, dtype=np.uint64)
    return columns


if __name__ == "__main__":
    result = read(sys.argv[1], sys.argv[2])
    print({name: values[:3] for name, values in result.items()})
