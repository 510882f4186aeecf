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
(bytes of a path that are not UTF-8 shown escaped, "\\xff"); one that goes
on warns (warnings.warn) where the command line warns, with a category per
kind, each a PlenvikWarning: DefinitionWarning, LineEndWarning,
ChecksumWarning;
arguments of a wrong type or value raise TypeError or ValueError before any
file is opened.
"""

import os
import warnings

from . import _plenvik

__version__ = _plenvik.version
__all__ = [
    "ChecksumWarning",
    "ConversionError",
    "DefinitionWarning",
    "LineEndWarning",
    "PlenvikWarning",
    "convert",
    "read",
    "read_dataframe",
    "read_dataset",
]

_LINE_ENDS = ("crlf", "lf")
_FORMATS = ("text", "mat", "netcdf")
_MESSAGES_SHOWN = 10  # warnings one by one; the rest are counted in one more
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


class PlenvikWarning(UserWarning):
    """Something a conversion that went on found suspicious; the command line
    says the same on its standard error (checksums on standard output)."""


class DefinitionWarning(PlenvikWarning):
    """A line of the definition that is read as written but most likely not
    as meant (passed over for a tab or a missing token, a header that holds
    the delimiter, a zero byte), or that the reader mended (a token longer
    than 15 characters cut)."""


class LineEndWarning(PlenvikWarning):
    """A delimited log gave no frame because no header had CR LF after it,
    and its lines seem to end in LF alone: ``line_end="lf"`` reads it."""


class ChecksumWarning(PlenvikWarning):
    """A binary frame whose checksum byte did not match."""


_CATEGORIES = {
    "definition": DefinitionWarning,
    "line_end": LineEndWarning,
    "checksum": ChecksumWarning,
}


def _warn(messages, counts, stacklevel):
    """Each kept message as a warning of its kind, the first few one by one,
    then for each kind one more warning that counts the rest."""
    shown = dict.fromkeys(counts, 0)
    for kind, text in messages[:_MESSAGES_SHOWN]:
        warnings.warn(text, _CATEGORIES[kind], stacklevel=stacklevel + 1)
        shown[kind] += 1
    for kind, count in counts.items():
        if count > shown[kind]:
            warnings.warn("plenvik: %d more %s messages (info[\"messages\"] keeps the first %d, "
                          "info[\"message_count\"] counts them all)."
                          % (count - shown[kind], kind.replace("_", " "),
                             _plenvik.messages_kept),
                          _CATEGORIES[kind], stacklevel=stacklevel + 1)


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
      ``messages`` (the first 100 messages of the conversion: definition
      warnings, the line end hint, checksum mismatches) and
      ``message_count`` (all of them).

    Nothing is printed: the messages are also warnings, the first 10 one by
    one and the rest counted, each a PlenvikWarning of its kind
    (DefinitionWarning, LineEndWarning, ChecksumWarning), where the command
    line warns; checksum verdicts are in ``checksum_ok``.

    ``line_end``: "crlf" (delimited frames end at CR LF) or "lf" (at LF, a CR
    before it left out). ``threads``: threads for a large log, 0 for
    one per core.

    Raises ConversionError when the conversion fails, KeyboardInterrupt when
    Ctrl-C stops it.
    """
    columns, info, _ = _read(definition, raw, line_end, threads, stacklevel=3)
    return columns, info


def _read(definition, raw, line_end, threads, stacklevel):
    """read's conversion, with the netCDF output's description beside it."""
    definition = _path(definition, "definition")
    raw = _path(raw, "raw")
    line_end = _choice(line_end, "line_end", _LINE_ENDS)
    threads = _threads(threads)
    columns, info, messages, counts, netcdf, error = _plenvik.read(
        definition, raw, line_end == "lf", threads)
    # A conversion that failed warns as one that went on, then raises.
    _warn(messages, counts, stacklevel)
    if error is not None:
        raise ConversionError(error)
    info["messages"] = [text for _, text in messages]
    return columns, info, netcdf


def read_dataframe(definition, raw, *, line_end="crlf", threads=0):
    """Convert a raw log into a pandas DataFrame: one column per column of
    ``read`` (same names, classes and order), one row per frame.

    ``frame.attrs["units"]`` maps each column's name to its unit, and
    ``frame.attrs["description"]`` is ``read``'s ``info``. Arguments and
    errors as ``read``. Needs pandas.
    """
    import pandas

    columns, info, _ = _read(definition, raw, line_end, threads, stacklevel=3)
    frame = pandas.DataFrame(columns, copy=False)
    frame.attrs["units"] = dict(zip(info["variables"], info["units"]))
    frame.attrs["description"] = info
    return frame


def read_dataset(definition, raw, *, line_end="crlf", threads=0):
    """Convert a raw log into an xarray Dataset that is plenvik's netCDF
    output (``--format=netcdf``, ``convert(format="netcdf")``) in memory:
    the same variables (one per column of ``read``, same names and order) in
    the file's types (``checksum_ok`` as int8 with CF ``flag_values`` and
    ``flag_meanings``), along the dimension ``frame``, unlimited in the
    encoding; the same attributes (each field's ``units`` and ``long_name``,
    ``frame_offset`` in bytes) and fill values (``_FillValue`` NaN on the
    delimited fields only, in the encoding); the same global attributes
    (``Conventions``, ``title``, ``source``, ``history``, each count of
    ``info["counts"]`` as int64, ``wrong_field_counts`` as int64 pairs
    (fields seen, then frames), ``plenvik_complete``). So ``ds.to_netcdf()``
    writes the file that ``--format=netcdf`` writes, ``history`` aside; only
    plenvik's own files, though, are overwritten without ``force=True``.
    Arguments and errors as ``read``. Needs xarray.
    """
    import numpy
    import xarray

    columns, _, netcdf = _read(definition, raw, line_end, threads, stacklevel=3)
    variables = {}
    encodings = {}
    for variable in netcdf["variables"]:
        name = variable["name"]
        values = columns[name].astype(variable["dtype"], copy=False)
        variables[name] = ("frame", values, variable["attributes"])
        encodings[name] = {"_FillValue": numpy.nan if variable["fill_value_nan"] else None}
    # A count is one number, read back from a file as a scalar.
    attributes = {name: value[0] if isinstance(value, numpy.ndarray) and value.size == 1 else value
                  for name, value in netcdf["attributes"].items()}
    dataset = xarray.Dataset(variables, attrs=attributes)
    for name, encoding in encodings.items():
        dataset[name].encoding.update(encoding)
    dataset.encoding["unlimited_dims"] = {"frame"}
    return dataset


def _module_path(format):
    """The path of the typed output's module in the package's folder."""
    name = _plenvik.mat_module if format == "mat" else _plenvik.netcdf_module
    if name is None:
        library = "matio" if format == "mat" else "netCDF"
        raise ValueError("format %r: this build has no %s output (it was built without the %s "
                         "library)" % (format, "MAT-file" if format == "mat" else "netCDF",
                                       library))
    return os.fsencode(os.path.join(os.path.dirname(os.path.abspath(__file__)), name))


def convert(definition, table, raw, output, *, format="text", line_end="crlf", threads=0,
            force=False):
    """Convert as the command line ``plenvik DEFINITION TABLE RAW OUTPUT``
    does: write the field table to ``table`` and the columns to ``output``,
    as the column text (``format="text"``), a MAT-file (``format="mat"``,
    where the package was built with matio; else ValueError) or a CF-netCDF
    file (``format="netcdf"``, where it was built with netCDF-C; else
    ValueError).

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
    printed: what the command line warns of is a warning here, as for
    ``read``; checksum mismatches are also counted in
    ``checksum_mismatches``.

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
    module_path = _module_path(format) if format != "text" else b""
    counts, messages, message_counts, error = _plenvik.convert(
        definition, table, raw, output, format, module_path, line_end == "lf", threads, force)
    _warn(messages, message_counts, stacklevel=2)
    if error is not None:
        raise ConversionError(error)
    return counts
