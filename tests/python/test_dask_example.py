"""examples/python/dask_many_logs.py converts a folder of logs on a local
Dask cluster of two worker processes into one DataFrame that holds each log's
columns, in order, with the column `log` naming each row's log."""
import os
import shutil
import subprocess
import sys

import pytest

import plenvik
import plenvik_logs as logs

SCRIPT = os.path.join(logs.ROOT, "examples", "python", "dask_many_logs.py")


def test_the_dask_example_gives_every_logs_rows(tmp_path):
    pandas = pytest.importorskip("pandas")
    pytest.importorskip("dask.dataframe")
    pytest.importorskip("distributed")
    folder = tmp_path / "logs"
    folder.mkdir()
    definition = logs.write(str(tmp_path / "weather.def"), logs.DELIMITED_DEFINITION)
    shutil.copy(os.path.join(logs.EXAMPLES, "delimited", "log.raw"), folder / "a.raw")
    logs.write(str(folder / "b.raw"), logs.delimited_log(5000, seed=11))
    logs.write(str(folder / "c.raw"), logs.delimited_log(3000, seed=12))
    logs.write(str(folder / "notes.txt"), "not a log\n")
    output = str(tmp_path / "all.pkl")

    run = subprocess.run([sys.executable, SCRIPT, definition, str(folder), "--output", output],
                         capture_output=True, text=True, timeout=600, env=os.environ.copy())
    assert run.returncode == 0, run.stderr

    frame = pandas.read_pickle(output)
    parts = {name: plenvik.read(definition, str(folder / name))[0]
             for name in ("a.raw", "b.raw", "c.raw")}
    assert list(frame.columns) == ["log"] + list(parts["a.raw"])
    assert frame["log"].tolist() == [name for name, columns in parts.items()
                                     for _ in range(len(columns["WIND_SPEED"]))]
    for name, columns in parts.items():
        rows = frame[frame["log"] == name]
        for column, values in columns.items():
            assert rows[column].to_numpy().tobytes() == values.tobytes(), (name, column)
    assert "total: %d rows" % len(frame) in run.stdout
