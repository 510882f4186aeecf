"""The binary benchmark conversion as a Python user would write it with numpy:
a big-endian structured dtype over the frames, then savetxt."""
import sys

import numpy as np

FRAME = np.dtype([("header", "S6"), ("roll", ">i2"), ("heading", ">u2"), ("depth", ">i4"),
                  ("ticks", ">u4"), ("temperature", ">f4"), ("pressure", ">f8"),
                  ("status", "u1"), ("check", "u1")])


def main(raw_path, out_path):
    raw = np.fromfile(raw_path, dtype=np.uint8)
    # Every frame whose bytes all lie in the log is converted.
    count = raw.size // FRAME.itemsize
    frames = raw[: count * FRAME.itemsize].view(FRAME)
    sums = raw[: count * FRAME.itemsize].reshape(count, FRAME.itemsize).sum(axis=1, dtype=np.uint64)
    for index in np.nonzero(sums % 256)[0]:
        received = int(frames["check"][index])
        computed = (received - int(sums[index])) % 256
        print("Error: Checksum mismatch %x %x" % (computed, received))
    columns = np.column_stack([frames[name].astype(np.float64) for name in
                               ("roll", "heading", "depth", "ticks", "temperature", "pressure")])
    np.savetxt(out_path, columns, fmt="%d %d %d %d %f %f 0.0", newline=" \r\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
