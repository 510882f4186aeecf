#!/usr/bin/env python3
"""Convert a folder of raw logs into one pandas DataFrame with Dask.

Each log is read by plenvik.read_dataframe in a worker process of a local Dask
cluster (one conversion per worker at a time), and the column `log`, first,
names the log each row came from. Rows keep the order of the logs' names and,
within a log, of its frames.

    dask_many_logs.py DEFINITION FOLDER [--pattern GLOB] [--workers N]
                      [--line-end crlf|lf] [--output FILE.csv|FILE.pkl]

prints the rows of each log and the total; --output writes the DataFrame (a
.pkl keeps each column's class exactly). For instance, from the repository's
top folder, with the interpreter of the venv that plenvik is installed in
(the README's `.venv`; Debian's python3 alone cannot import plenvik):

    mkdir -p logs && cp examples/delimited/log.raw logs/a.raw && cp examples/delimited/log.raw logs/b.raw
    .venv/bin/python3 examples/python/dask_many_logs.py examples/delimited/instrument.def logs

Needs plenvik, pandas, dask and distributed (Debian: python3-dask,
python3-distributed). The cluster listens on the loopback address only.
"""
import argparse
import glob
import os
import sys

import dask
import dask.dataframe
from dask.distributed import Client, LocalCluster

import plenvik


def read_log(definition, raw, line_end):
    """One log's DataFrame, with the column `log` naming it first."""
    frame = plenvik.read_dataframe(definition, raw, line_end=line_end, threads=1)
    frame.attrs.clear()  # the description is per log; the combined frame has none
    frame.insert(0, "log", os.path.basename(raw))
    return frame


def read_logs(definition, raws, line_end="crlf"):
    """All logs as one DataFrame, converted on the current Dask scheduler."""
    parts = [dask.delayed(read_log)(definition, raw, line_end) for raw in raws]
    frame = dask.dataframe.from_delayed(parts).compute()
    return frame.reset_index(drop=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("definition")
    parser.add_argument("folder")
    parser.add_argument("--pattern", default="*.raw", help="the logs' names (default *.raw)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes (default 2)")
    parser.add_argument("--line-end", default="crlf", choices=("crlf", "lf"))
    parser.add_argument("--output", help="write the DataFrame to FILE.csv or FILE.pkl")
    arguments = parser.parse_args(argv)

    raws = sorted(glob.glob(os.path.join(arguments.folder, arguments.pattern)))
    if not raws:
        print("dask_many_logs.py: no %s in %s" % (arguments.pattern, arguments.folder),
              file=sys.stderr)
        return 1
    definition = os.path.abspath(arguments.definition)
    raws = [os.path.abspath(raw) for raw in raws]
    with LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                      host="127.0.0.1", dashboard_address=None) as cluster, Client(cluster):
        try:
            frame = read_logs(definition, raws, arguments.line_end)
        except plenvik.ConversionError as error:
            print(error, file=sys.stderr)
            return 1
    for log, rows in frame.groupby("log", sort=False).size().items():
        print("%s: %d rows" % (log, rows))
    print("total: %d rows, %d columns" % frame.shape)
    if arguments.output:
        if arguments.output.endswith(".pkl"):
            frame.to_pickle(arguments.output)
        else:
            frame.to_csv(arguments.output, index=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
