"""The few facts of an instrument definition that a user's own reader needs:
the header text, each record's size and encoding, and which record holds the
checksum. Written as a user would, from the definition file's documented
form (seven blank-separated tokens a line, "#" starts a comment); it takes no
code from plenvik, so that the peers stay independent of the thing they are
measured against."""
from dataclasses import dataclass


@dataclass
class Record:
    name: str
    ident: str
    size: int
    encoding: str


def _leading_int(token):
    # A size token reads as its leading digits ("12abc" is 12, "V" is 0).
    digits = ""
    for character in token:
        if not character.isdigit():
            break
        digits += character
    return int(digits) if digits else 0


def read_definition(path):
    records = []
    with open(path, "rb") as file:
        for line in file.read().decode("latin-1").splitlines():
            line = line.split("#", 1)[0]
            tokens = line.split()
            if len(tokens) < 7:
                continue
            records.append(Record(tokens[0], tokens[1], _leading_int(tokens[3]), tokens[4]))
    if not records:
        raise ValueError("%s: no definition lines" % path)
    return records


def is_checksum(record):
    return record.name == "CHECK" and record.ident == "SUM"
