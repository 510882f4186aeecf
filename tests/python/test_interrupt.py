"""Ctrl-C (SIGINT) stops a conversion: KeyboardInterrupt is raised, and no
cut-off output is left behind. A child process converts a log that never
ends (a FIFO that its own thread keeps filling), so the signal always comes
in the middle of the conversion."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

import plenvik_logs as logs

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="needs SIGINT and FIFOs")

CHILD = textwrap.dedent("""
    import os, sys, threading
    import plenvik

    definition, fifo, mode, folder = sys.argv[1:]
    frames = b"$WXMDA,3.2,271,14.5,1013.2,0\\r\\n" * 4096

    def feed():
        try:
            with open(fifo, "wb") as stream:
                while True:
                    stream.write(frames)
        except OSError:  # the conversion stopped reading
            pass

    threading.Thread(target=feed, daemon=True).start()
    table = os.path.join(folder, "table.txt")
    output = os.path.join(folder, "output." + mode)
    print("converting", flush=True)
    try:
        if mode == "read":
            plenvik.read(definition, fifo)
        else:
            plenvik.convert(definition, table, fifo, output, format=mode)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(0)
    print("not interrupted", flush=True)
    sys.exit(1)
""")


def interrupted_child(arguments, started, timeout):
    """Runs `python -c *arguments`, waits for its line `started`, lets it work
    for a second (well past its start, far from an end), sends SIGINT and
    gives its status, standard output and standard error."""
    child = subprocess.Popen([sys.executable, "-c", *arguments],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == started
        try:
            child.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            pass
        assert child.poll() is None, child.stderr.read()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=timeout)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    return child.returncode, out, err


@pytest.mark.parametrize("mode", ["read", "text", "mat"])
def test_ctrl_c_stops_the_conversion_and_leaves_no_cut_off_output(tmp_path, mode, has_mat):
    if mode == "mat" and not has_mat:
        pytest.skip("no MAT-file output in this build")
    definition = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION)
    fifo = str(tmp_path / "log.fifo")
    os.mkfifo(fifo)
    folder = tmp_path / "out"
    folder.mkdir()
    earlier = b"1 2\r\n"
    if mode == "text":
        (folder / "output.text").write_bytes(earlier)
    returncode, out, err = interrupted_child([CHILD, definition, fifo, mode, str(folder)],
                                             "converting\n", timeout=60)
    assert (returncode, out) == (0, "interrupted\n"), err
    assert err == ""
    left = sorted(os.listdir(folder))
    assert [name for name in left if ".partial-" in name] == []
    if mode == "text":
        assert (folder / "output.text").read_bytes() == earlier
    elif mode == "mat":
        assert "output.mat" not in left


QUIET_CHILD = textwrap.dedent("""
    import os, sys, threading, time
    import plenvik

    definition, fifo, writer = sys.argv[1:]
    if writer == "silent":
        # A writer that holds the FIFO open and sends nothing.
        threading.Thread(target=lambda: (open(fifo, "wb"), time.sleep(3600)),
                         daemon=True).start()
    print("reading", flush=True)
    try:
        plenvik.read(definition, fifo)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(0)
    print("not interrupted", flush=True)
    sys.exit(1)
""")


@pytest.mark.parametrize("writer", ["none", "silent"])
def test_ctrl_c_stops_read_of_a_fifo_that_sends_nothing(tmp_path, writer):
    definition = logs.write(str(tmp_path / "d.def"), logs.DELIMITED_DEFINITION)
    fifo = str(tmp_path / "log.fifo")
    os.mkfifo(fifo)
    # Within half a second, as the command line; the bound here is generous.
    returncode, out, err = interrupted_child([QUIET_CHILD, definition, fifo, writer],
                                             "reading\n", timeout=20)
    assert (returncode, out) == (0, "interrupted\n"), err
