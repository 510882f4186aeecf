"""Checks that each peer reader gives plenvik's rows on a log, then times
plenvik.read and the peers that agree, taking turns.

    compare.py [--runs N] [--check-only] binary|delimited DEFINITION LOG

plenvik is imported from PYTHONPATH (the build's python folder). The check
runs every reader once in this process and compares the columns that the
peer gives with plenvik's: the same length, the same class (binary fields),
the same values, NaN equal to NaN. A peer that gives other rows, or fails, is
reported as such and not timed. Then each reader runs N times in a process
of its own per run (imports not timed), the readers taking turns, since the
load of a shared machine changes from minute to minute; a Markdown row per
reader gives the best and the median wall time of the read, the processor
time (user + system, all threads) of the best run, the peak resident memory
of the process, and the best wall time and its processor time against
plenvik's.

The exit status is 1 when a peer gives other rows than plenvik, so that a
quick run on a small log can serve as a test.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
READERS = {
    "binary": ["plenvik", "numpy", "numpy-unchecked"],
    "delimited": ["plenvik", "pandas", "numpy-loadtxt"],
}


def reader(name):
    """The function that reads (definition, log) into a dict of columns."""
    if name == "plenvik":
        import plenvik
        return lambda definition, log: plenvik.read(definition, log)[0]
    if name in ("numpy", "numpy-unchecked"):
        import numpy_binary
        strict = name == "numpy"
        return lambda definition, log: numpy_binary.read(definition, log, strict)
    if name == "pandas":
        import pandas_delimited
        return pandas_delimited.read
    if name == "numpy-loadtxt":
        import numpy_delimited
        return numpy_delimited.read
    raise ValueError(name)


def difference(expected, got, kind):
    """Why `got` is not plenvik's rows, or None when it is."""
    for name, values in got.items():
        if name not in expected:
            return "a column %s that plenvik does not give" % name
        want = expected[name]
        if values.shape != want.shape:
            return "%s: %d rows, plenvik %d" % (name, values.size, want.size)
        if kind == "binary" and values.dtype != want.dtype:
            return "%s: class %s, plenvik %s" % (name, values.dtype, want.dtype)
        floating = np.issubdtype(want.dtype, np.floating)
        if not np.array_equal(values, want, equal_nan=floating):
            if floating:
                wrong = np.flatnonzero(~((values == want) | (np.isnan(values) & np.isnan(want))))
            else:
                wrong = np.flatnonzero(values != want)
            return "%s: row %d is %r, plenvik %r" % (name, wrong[0], values[wrong[0]],
                                                     want[wrong[0]])
    missing = [name for name in expected if name not in got
               and name not in ("frame_offset", "checksum_ok")]
    if missing:
        return "no column %s" % ", ".join(missing)
    return None


def check(kind, definition, log):
    """{reader: None when it gives plenvik's rows, else why not}."""
    expected = reader("plenvik")(definition, log)
    verdicts = {}
    for name in READERS[kind][1:]:
        try:
            verdicts[name] = difference(expected, reader(name)(definition, log), kind)
        except Exception as error:  # a peer that cannot read the log at all
            verdicts[name] = "fails: %s: %s" % (type(error).__name__, error)
    return verdicts


def _processor_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def _peak_kib():
    # ru_maxrss would carry the parent's peak across fork and exec; the
    # address space's own high-water mark starts afresh with this process.
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def time_one(name, definition, log):
    """One timed read in this process: wall and processor seconds, peak
    resident memory (KiB) before and after."""
    read = reader(name)
    before = _peak_kib()
    cpu = _processor_seconds()
    start = time.perf_counter()
    columns = read(definition, log)
    wall = time.perf_counter() - start
    cpu = _processor_seconds() - cpu
    rows = len(next(iter(columns.values()))) if columns else 0
    return {"wall": wall, "cpu": cpu, "rss_before": before,
            "rss": _peak_kib(), "rows": rows}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--check-only", action="store_true")
    parser.add_argument("--time-one", metavar="READER")
    parser.add_argument("--label", default=None, help="the log's name in the table")
    parser.add_argument("kind", choices=sorted(READERS))
    parser.add_argument("definition")
    parser.add_argument("log")
    arguments = parser.parse_args()
    sys.path.insert(0, HERE)
    if arguments.time_one:
        print(json.dumps(time_one(arguments.time_one, arguments.definition, arguments.log)))
        return 0
    for path in (arguments.definition, arguments.log):
        if not os.path.isfile(path):
            print("compare.py: no file '%s'" % path, file=sys.stderr)
            return 2
    try:
        verdicts = check(arguments.kind, arguments.definition, arguments.log)
    except Exception as error:  # plenvik itself cannot read it: nothing to compare with
        print("compare.py: plenvik.read fails on %s: %s" % (arguments.log, error),
              file=sys.stderr)
        return 2
    status = 0
    for name, why in verdicts.items():
        if why is not None:
            print("%s gives other rows than plenvik on %s: %s" % (name, arguments.log, why),
                  file=sys.stderr)
            status = 1
    if arguments.check_only:
        if status == 0:
            print("%s: every peer gives plenvik's rows" % arguments.log)
        return status
    timed = ["plenvik"] + [name for name, why in verdicts.items() if why is None]
    results = {name: [] for name in timed}
    for _ in range(arguments.runs):
        for name in timed:
            answer = subprocess.run([sys.executable, os.path.abspath(__file__), "--time-one", name,
                                     arguments.kind, arguments.definition, arguments.log],
                                    check=True, capture_output=True, text=True)
            results[name].append(json.loads(answer.stdout))
    label = arguments.label or "%s %s" % (arguments.kind, os.path.basename(arguments.log))
    best_plenvik = min(results["plenvik"], key=lambda run: run["wall"])
    for name in READERS[arguments.kind]:
        if name not in results:
            print("| %s | %s | - | - | - | - | - | - | other rows: %s |"
                  % (label, name, verdicts[name]))
            continue
        runs = results[name]
        best = min(runs, key=lambda run: run["wall"])
        print("| %s | %s | %.3f | %.3f | %.3f | %.0f | %.2f× | %s | %s |" % (
            label, "plenvik.read" if name == "plenvik" else name, best["wall"],
            statistics.median(run["wall"] for run in runs), best["cpu"],
            max(run["rss"] for run in runs) / 1024, best["wall"] / best_plenvik["wall"],
            "%.2f×" % (best["cpu"] / best_plenvik["cpu"]) if best_plenvik["cpu"] > 0 else "-",
            "(reference)" if name == "plenvik" else "same rows"))
    return status


if __name__ == "__main__":
    sys.exit(main())
