"""The delimited benchmark conversion as a Python user would write it: split
the log into lines, keep the frames, split at commas, write each value that
reads as zero as 0.0 and every other value as it stands."""
import sys

HEADER = b"$WXDAT"


def reads_as_zero(text):
    try:
        return float(text) == 0.0
    except ValueError:
        return True


def main(raw_path, out_path):
    with open(raw_path, "rb") as raw:
        lines = raw.read().split(b"\r\n")[:-1]
    out = []
    for line in lines:
        if not line.startswith(HEADER) or b" " in line or b"\t" in line:
            continue
        fields = line.split(b",")[1:]
        if len(fields) != 8:
            continue
        out.append(b" ".join(b"0.0" if reads_as_zero(f) else f for f in fields) + b"\r\n")
    with open(out_path, "wb") as target:
        target.write(b"".join(out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
