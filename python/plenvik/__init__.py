"""Convert the raw logs of measuring instruments into columns.

An instrument definition file describes the frames of a raw log, one line per
field; plenvik finds every frame in the log and gives one row per frame.

    columns, info = plenvik.read("instrument.def", "log.raw")
    frame = plenvik.read_dataframe("instrument.def", "log.raw")   # pandas
    dataset = plenvik.read_dataset("instrument.def", "log.raw")   # xarray
    counts = plenvik.convert("instrument.def", "table.txt", "log.raw", "columns.txt")

Paths may be str, bytes or os.PathLike; a str is encoded as the file system
wants (os.fsencode), so any name the system can open works, non-ASCII too.
The conversion runs with the GIL released, so threads convert side by side,
and Ctrl-C (KeyboardInterrupt) stops it within a fraction of a second.
Texts of the definition (names, units, header) that are not UTF-8 are read
as Windows-1252, the code page of the platform where such files are written.
A conversion that fails raises ConversionError with the module's message
(bytes of a path that are not UTF-8 shown escaped, "\\xff");
arguments of a wrong type or value raise TypeError or ValueError before any
file is opened.
"""

import os
import threading
import warnings

from . import _plenvik

__version__ = _plenvik.version
__all__ = [
    "ConversionError",
    "DefinitionWarning",
    "convert",
    "read",
    "read_dataframe",
    "read_dataset",
]

_LINE_ENDS = ("crlf", "lf")
_FORMATS = ("text", "mat")
_MAX_THREADS = 999  # as the command line's --threads


class ConversionError(Exception):
    """A conversion that failed.

    ``str(error)`` and ``error.message`` are the conversion module's message,
    e.g. ``plenvik: Error: Cannot open 'x.def' for reading.`` (several lines
    when the module reported several errors).
    """

    @property
    def message(self):
        """The conversion module's message."""
        return str(self.args[0]) if self.args else ""


class DefinitionWarning(UserWarning):
    """A line of the definition that the reader mended or passed over (a token
    longer than 15 characters cut, say); the conversion went on."""


def _path(value, argument):
    try:
        path = os.fspath(value)
    except TypeError:
        raise TypeError("%s must be a path (str, bytes or os.PathLike), not %s"
                        % (argument, type(value).__name__)) from None
    encoded = os.fsencode(path)
    if not encoded:
        raise ValueError("%s is an empty path" % argument)
    if b"\0" in encoded:
        raise ValueError("%s contains a NUL character" % argument)
    return encoded


def _choice(value, argument, choices):
    if not isinstance(value, str):
        raise TypeError("%s must be a str (%s), not %s"
                        % (argument, " or ".join(choices), type(value).__name__))
    if value not in choices:
        raise ValueError("unknown %s %r (%s)" % (argument, value, " or ".join(choices)))
    return value


def _threads(value):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("threads must be an int, not %s" % type(value).__name__)
    if not 0 <= value <= _MAX_THREADS:
        raise ValueError("threads must be 0 to %d, not %d" % (_MAX_THREADS, value))
    return value


def read(definition, raw, *, line_end="crlf", threads=0):
    """Convert the raw log ``raw`` by the definition ``definition`` into
    columns in memory; no file is written.

    Returns ``(columns, info)``:

    - ``columns``: a dict of 1-D numpy arrays, one per column in table order,
      named and typed as the MAT-file's variables (``--format=mat``): binary
      fields keep their class (int8 to int64, uint8 to uint64, float32,
      float64; a field that is not decoded is float64 zeros), delimited fields are
      float64, NaN where the field's text begins with no number; for a binary
      instrument with a checksum, the bool array ``checksum_ok``, each
      frame's checksum verdict; last, the uint64 array ``frame_offset``, where
      each frame's header begins in the raw log, in bytes.
    - ``info``: a dict with ``names`` (the definition's record names, one per
      column, in order), ``variables`` (the keys of ``columns`` for them),
      ``units``, ``header`` (the frame header text), ``instrument``
      ("binary" or "delimited"), ``has_checksum``, ``counts`` (the counts of
      ``--stats``: frames_converted, headers_without_terminator,
      frames_with_blank_or_tab, frames_with_wrong_field_count,
      fields_expected, headers_too_close_to_end, checksum_mismatches,
      bytes_read, and wrong_field_counts as {fields: frames}),
      ``messages`` (the first 100 messages of the conversion: checksum
      mismatches, definition lines mended) and ``message_count`` (all of
      them).

    Nothing is printed: checksum verdicts are in ``checksum_ok``, and each
    definition line that was mended is also a DefinitionWarning.

    ``line_end``: "crlf" (delimited frames end at CR LF) or "lf" (at LF, a CR
    before it left out). ``threads``: threads for a large log, 0 for
    one per core.

    Raises ConversionError when the conversion fails, KeyboardInterrupt when
    Ctrl-C stops it.
    """
    definition = _path(definition, "definition")
    raw = _path(raw, "raw")
    line_end = _choice(line_end, "line_end", _LINE_ENDS)
    threads = _threads(threads)
    columns, info = _plenvik.read(definition, raw, line_end == "lf", threads)
    messages = info["messages"]
    for kind, text in messages:
        if kind == "definition":
            warnings.warn(text, DefinitionWarning, stacklevel=2)
    info["messages"] = [text for _, text in messages]
    return columns, info


def read_dataframe(definition, raw, *, line_end="crlf", threads=0):
    """Convert a raw log into a pandas DataFrame: one column per column of
    ``read`` (same names, classes and order), one row per frame.

    ``frame.attrs["units"]`` maps each column's name to its unit, and
    ``frame.attrs["description"]`` is ``read``'s ``info``. Arguments and
    errors as ``read``. Needs pandas.
    """
    import pandas

    columns, info = read(definition, raw, line_end=line_end, threads=threads)
    frame = pandas.DataFrame(columns, copy=False)
    frame.attrs["units"] = dict(zip(info["variables"], info["units"]))
    frame.attrs["description"] = info
    return frame


def read_dataset(definition, raw, *, line_end="crlf", threads=0):
    """Convert a raw log into an xarray Dataset along the dimension
    ``frame``, with the variables and attributes of plenvik's netCDF output,
    so that ``ds.to_netcdf()`` gives an equivalent file: one variable per
    column of ``read`` (same names and order), each field with ``units`` (the
    definition's unit text) and ``long_name`` (the record's name);
    ``checksum_ok`` as int8 with CF ``flag_values`` and ``flag_meanings``;
    ``frame_offset`` in bytes.

    Global attributes: ``Conventions`` ("CF-1.10"), ``title``, ``source``
    (instrument, header, definition file), ``history``, and each count of
    ``info["counts"]`` as an int64 (wrong_field_counts as text, "fields:
    frames" pairs).
    Arguments and errors as ``read``. Needs xarray.
    """
    import datetime

    import numpy
    import xarray

    columns, info = read(definition, raw, line_end=line_end, threads=threads)
    fields = {name: (record, unit)
              for name, record, unit in zip(info["variables"], info["names"], info["units"])}
    variables = {}
    for name, values in columns.items():
        if name in fields:
            record, unit = fields[name]
            variables[name] = ("frame", values, {"units": unit, "long_name": record})
        elif name == "checksum_ok":
            variables[name] = ("frame", values.astype(numpy.int8),
                               {"long_name": "checksum verdict",
                                "flag_values": numpy.array([0, 1], dtype=numpy.int8),
                                "flag_meanings": "mismatch match"})
        else:
            variables[name] = ("frame", values,
                               {"units": "byte",
                                "long_name": "byte offset of the frame's header in the raw log"})
    counts = dict(info["counts"])
    wrong = counts.pop("wrong_field_counts")
    instrument = info["instrument"]
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    attributes = {
        "Conventions": "CF-1.10",
        "title": "Columns of a %s instrument's raw log" % instrument,
        "source": "plenvik: %s instrument, header '%s', definition '%s'"
                  % (instrument, info["header"],
                     os.path.basename(os.fsencode(definition)).decode("utf-8", "backslashreplace")),
        "history": "%s plenvik %s: converted" % (now, __version__),
    }
    attributes.update({name: numpy.int64(value) for name, value in counts.items()})
    if wrong:
        attributes["wrong_field_counts"] = ", ".join("%d: %d" % item for item in wrong.items())
    return xarray.Dataset(variables, attrs=attributes)


_mat_lock = threading.Lock()
_mat_module = None  # the loaded MAT-file module, kept loaded for good


def _create_mat_sink():
    """The address of the MAT-file module's sink factory, the module loaded
    from the package's folder on first use."""
    global _mat_module
    if _plenvik.mat_module is None:
        raise ValueError("format 'mat': this build has no MAT-file output "
                         "(it was built without the matio library)")
    import ctypes

    with _mat_lock:
        if _mat_module is None:
            path = os.path.join(os.path.dirname(os.path.abspath(__file__)), _plenvik.mat_module)
            try:
                _mat_module = ctypes.CDLL(path)
            except OSError as error:
                raise ValueError("format 'mat': cannot load the MAT-file output: %s"
                                 % error) from None
    return ctypes.cast(_mat_module.plenvik_create_mat_sink, ctypes.c_void_p).value


def convert(definition, table, raw, output, *, format="text", line_end="crlf", threads=0,
            force=False):
    """Convert as the command line ``plenvik DEFINITION TABLE RAW OUTPUT``
    does: write the field table to ``table`` and the columns to ``output``,
    as the column text (``format="text"``) or a MAT-file (``format="mat"``,
    where the package was built with matio; else ValueError).

    Returns the counts of ``--stats`` as ``read``'s ``info["counts"]``.

    The table and the output are replaced whole: each is written beside its
    path and takes the path's name only when complete, so a conversion that
    fails or is stopped leaves the earlier files as they were, and two
    conversions into one path leave one whole output. The definition is read
    and checked before either is touched. A character device such as
    os.devnull takes the text directly. ``table`` or ``output`` that leads to
    the definition or the raw log is refused; a block device, a ``table``
    that holds anything but a field table, and an ``output`` that holds
    anything but a column file or a MAT-file or netCDF file that plenvik
    wrote are left as they are and refused unless ``force=True``. Nothing is
    printed: checksum mismatches are counted in ``checksum_mismatches``.

    Raises ConversionError when the conversion fails, a table that cannot be
    written included, KeyboardInterrupt when Ctrl-C stops it; ``line_end``
    and ``threads`` as for ``read``.
    """
    definition = _path(definition, "definition")
    table = _path(table, "table")
    raw = _path(raw, "raw")
    output = _path(output, "output")
    format = _choice(format, "format", _FORMATS)
    line_end = _choice(line_end, "line_end", _LINE_ENDS)
    threads = _threads(threads)
    if not isinstance(force, bool):
        raise TypeError("force must be a bool, not %s" % type(force).__name__)
    create_mat_sink = _create_mat_sink() if format == "mat" else 0
    return _plenvik.convert(definition, table, raw, output, create_mat_sink,
                            line_end == "lf", threads, force)
