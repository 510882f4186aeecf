"""The peers of bench/ give plenvik's rows on small logs that hold what the
bench logs hold and the cases of the log's rules that the peers claim to
handle; where a peer cannot, the comparison says so instead of passing it.

Run with plenvik's build on PYTHONPATH:  python3 -m pytest bench/peers"""
import os
import random
import struct
import subprocess
import sys

import pytest

import plenvik

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(BENCH)
sys.path.insert(0, HERE)

import compare  # noqa: E402  (after the path that finds it)
import delimited_lines  # noqa: E402
import numpy_binary  # noqa: E402

BINARY_DEF = os.path.join(BENCH, "binary.def")
DELIMITED_DEF = os.path.join(BENCH, "delimited.def")
_BODY = struct.Struct(">6shHiIfdB")


@pytest.fixture(autouse=True)
def small_blocks(monkeypatch):
    # The peers work a block of the log at a time; blocks of a KiB put many
    # block edges into these small logs.
    monkeypatch.setattr(numpy_binary, "_BLOCK", 1024)
    monkeypatch.setattr(delimited_lines, "_BLOCK", 1024)


def bench_frame(rng, checksum_right=True):
    body = _BODY.pack(b"$BIN01", rng.randint(-10000, 10000), rng.randint(0, 65535),
                      rng.randint(-10**6, 10**6), rng.randint(0, 2**32 - 1),
                      rng.uniform(-20, 80), rng.uniform(95000, 105000), rng.randint(0, 127))
    check = (-sum(body)) % 256
    return body + bytes([check if checksum_right else (check + 1) % 256])


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return str(path)


def binary_logs():
    rng = random.Random(29)
    frames = [bench_frame(rng) for _ in range(40)]
    yield "back to back, last frame at the end", b"".join(frames)
    yield "junk between, a wrong checksum, a header too close to the end", (
        b"xx" + b"".join(frames[:10]) + b"$BIN0" + frames[10] + b"noise" + bench_frame(rng, False)
        + b"".join(frames[11:20]) + b"$BIN01\x00\x01")
    inner = bytearray(frames[0])
    inner[14:20] = b"$BIN01"  # a header inside the values: frames overlap
    yield "a header inside a frame's values", bytes(inner) + b"".join(frames[1:8]) + b"\x00" * 40
    yield "no header", b"\x00" * 100
    yield "empty", b""


@pytest.mark.parametrize("label,data", list(binary_logs()), ids=[c[0] for c in binary_logs()])
def test_binary_peers_give_plenviks_rows(tmp_path, label, data):
    log = write(tmp_path, "log.raw", data)
    assert compare.check("binary", BINARY_DEF, log) == {"numpy": None, "numpy-unchecked": None}


@pytest.mark.parametrize("log,rows", [(b"ABBA\x00\x00\x00", 2), (b"ABAB\x00\x00\x00", 1)],
                         ids=["reversal makes a header", "reversal hides a header"])
def test_reversed_values_are_searched_again(tmp_path, log, rows):
    definition = write(tmp_path, "ab.def", b"INSTRUMENT AB - 2 AS - NONE\nV - - 2 BU - NONE\n")
    path = write(tmp_path, "log.raw", log)
    verdicts = compare.check("binary", definition, path)
    assert verdicts["numpy"] is None
    assert len(plenvik.read(definition, path)[0]["V"]) == rows
    # Without the check of the reversed bytes the reader misses the header
    # that the reversal makes, and the comparison tells.
    if rows == 2:
        assert "rows" in verdicts["numpy-unchecked"]


def test_little_endian_fields_and_a_field_not_decoded(tmp_path):
    example = os.path.join(ROOT, "examples", "little-endian")
    assert compare.check("binary", os.path.join(example, "instrument.def"),
                         os.path.join(example, "log.raw")) == {"numpy": None,
                                                               "numpy-unchecked": None}
    definition = write(tmp_path, "bx.def", b"INSTRUMENT $BIN01 - 6 AS - NONE\nA - - 2 BS - NONE\n"
                       b"SPARE - - 4 BX - NONE\nB - - 2 BU - NONE\nCHECK SUM - 1 BU - NONE\n")
    rng = random.Random(3)
    frames = []
    for _ in range(20):
        body = b"$BIN01" + bytes(rng.randrange(256) for _ in range(8))
        frames.append(body + bytes([(-sum(body)) % 256]))
    assert compare.check("binary", definition, write(tmp_path, "log.raw", b"".join(frames))) == {
        "numpy": None, "numpy-unchecked": None}


def delimited_log():
    lines = [b"junk\r\n"]
    rng = random.Random(4)
    for index in range(50):
        if index % 7 == 0:
            lines.append(b"$GPTXT,01,01,02,ANTENNA OK*35\r\n")
        values = [b"0" if rng.random() < 0.2 else b"%.2f" % rng.uniform(-1e4, 1e4) for _ in range(8)]
        lines.append(b"$WXDAT," + b",".join(values) + b"\r\n")
    # Frames that plenvik passes over: too few fields, too many, a blank.
    lines += [b"$WXDAT,1,2,3\r\n", b"$WXDAT,1,2,3,4,5,6,7,8,9\r\n", b"$WXDAT,1,2,3,4,5,6,7, 8\r\n"]
    return b"".join(lines) + b"$WXDAT,1,2"  # a header without its line end gives nothing


def test_delimited_peers_give_plenviks_rows(tmp_path):
    log = write(tmp_path, "log.raw", delimited_log())
    assert compare.check("delimited", DELIMITED_DEF, log) == {"pandas": None,
                                                              "numpy-loadtxt": None}


def test_a_peer_that_cannot_read_a_log_is_reported_not_timed(tmp_path):
    text = delimited_log().replace(b"$WXDAT,1,2", b"$WXDAT,1,,3,4,5,6,7,8\r\n$WXDAT,1,2")
    log = write(tmp_path, "log.raw", text)
    verdicts = compare.check("delimited", DELIMITED_DEF, log)
    assert verdicts["pandas"] is None  # an empty field is NaN for both
    assert verdicts["numpy-loadtxt"].startswith("fails:")
    answer = subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), "--check-only",
                             "delimited", DELIMITED_DEF, log], capture_output=True, text=True)
    assert answer.returncode == 1
    assert "numpy-loadtxt gives other rows than plenvik" in answer.stderr


@pytest.mark.parametrize("seed", range(6), ids=lambda seed: "seed %d" % seed)
def test_random_logs_where_headers_hide_in_values(tmp_path, seed):
    # A two-byte header from a two-letter alphabet: headers inside values,
    # overlapping frames and headers made by the reversal are everywhere, and
    # some logs are plain stretches of frames, for the fast road.
    definition = write(tmp_path, "ab.def", b"INSTRUMENT AB - 2 AS - NONE\nV - - 2 BU - NONE\n"
                       b"W - - 4 BS - NONE\nCHECK SUM - 1 BU - NONE\n")
    rng = random.Random(seed)
    pieces = []
    for _ in range(60):
        if seed % 2 == 0 or rng.random() < 0.3:
            body = b"AB" + bytes(rng.choice(b"AB\x00\x07") for _ in range(6))
        else:
            body = b"AB" + bytes(rng.choice(b"\x00\x07\x10") for _ in range(6))
        pieces.append(body + bytes([(-sum(body)) % 256]))
        if seed % 3 == 0:
            pieces.append(bytes(rng.choice(b"AB\x00") for _ in range(rng.randrange(3))))
    path = write(tmp_path, "log.raw", b"".join(pieces))
    assert compare.check("binary", definition, path)["numpy"] is None


def frames_over_blocks(prefix, made_header_at=None):
    rng = random.Random(prefix)
    frames = [bench_frame(rng) for _ in range(400)]
    if made_header_at is not None:
        # PRESSURE's bytes "10NIB$.." reversed in place spell the header.
        frame = bytearray(frames[made_header_at])
        frame[22:30] = b"10NIB$\x00\x00"
        frame[31] = (-sum(frame[:31])) % 256
        frames[made_header_at] = bytes(frame)
    return b"\x00" * prefix + b"".join(frames)


@pytest.mark.parametrize("prefix,made_header_at", [(0, None), (29, None), (17, None), (29, 330)],
                         ids=["frames on the block's edge", "a header across it",
                              "a frame across it", "a header made by the reversal, second block"])
def test_logs_longer_than_a_block(tmp_path, prefix, made_header_at):
    path = write(tmp_path, "log.raw", frames_over_blocks(prefix, made_header_at))
    verdicts = compare.check("binary", BINARY_DEF, path)
    assert verdicts["numpy"] is None
    # The made header starts a frame whose decoding reverses the next
    # frame's header away: rows that only the checked reader gets right.
    assert (verdicts["numpy-unchecked"] is None) == (made_header_at is None)
