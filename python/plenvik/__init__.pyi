import os
from typing import Any, Dict, List, Literal, Tuple, Union

import numpy
import numpy.typing

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_LineEnd = Literal["crlf", "lf"]

__version__: str

class ConversionError(Exception):
    @property
    def message(self) -> str: ...

class PlenvikWarning(UserWarning): ...
class DefinitionWarning(PlenvikWarning): ...
class LineEndWarning(PlenvikWarning): ...
class ChecksumWarning(PlenvikWarning): ...

def read(
    definition: _Path, raw: _Path, *, line_end: _LineEnd = "crlf", threads: int = 0
) -> Tuple[Dict[str, numpy.typing.NDArray[Any]], Dict[str, Any]]: ...
def read_dataframe(
    definition: _Path, raw: _Path, *, line_end: _LineEnd = "crlf", threads: int = 0
) -> Any: ...  # pandas.DataFrame
def read_dataset(
    definition: _Path, raw: _Path, *, line_end: _LineEnd = "crlf", threads: int = 0
) -> Any: ...  # xarray.Dataset
def convert(
    definition: _Path,
    table: _Path,
    raw: _Path,
    output: _Path,
    *,
    format: Literal["text", "mat", "netcdf"] = "text",
    line_end: _LineEnd = "crlf",
    threads: int = 0,
    force: bool = False,
) -> Dict[str, Any]: ...
