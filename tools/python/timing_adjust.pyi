# The timing_adjust module's types. tests/python checks this file against the
# built module (mypy's stubtest, and each function's parameters and defaults).
import os
from typing import Any, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str

# A file path, as open() takes it (private names: the module has no such attributes).
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# (rows, columns) of uint8, uint16 or bool (True is paper), or
# (rows, columns, 3 or 4) of RGB or RGBA uint8 or uint16 samples.
_ScanArray = npt.NDArray[Any]
# 'SUB,TIMING,CENTER' or three whole numbers.
_Steps = Union[str, Sequence[int]]
# The document 'timing-adjust engine|dp --json' prints, or a truth file.
_Document = dict[str, Any]

class UsageError(ValueError): ...
class ScanReadError(OSError): ...
class OutputError(OSError): ...

def load_scan(path: _Path, *, page: int = 1, assume_600dpi: bool = False) -> npt.NDArray[np.uint8]: ...
def analyse_engine(
    scan: Union[_Path, _ScanArray],
    *,
    reduced: bool = False,
    page: int = 1,
    assume_600dpi: bool = False,
    bilevel: bool = False,
    dpi: Optional[int] = None,
    rotate: int = 0,
    frame: str = "auto",
    overlay: Optional[_Path] = None,
    report: Optional[_Path] = None,
    truth: Optional[_Path] = None,
) -> _Document: ...
def analyse_dp(
    reference: Union[_Path, _ScanArray],
    target: Union[_Path, _ScanArray, None] = None,
    *,
    paper: Optional[str] = None,
    steps: _Steps = "1000,4233,4233",
    assume_600dpi: bool = False,
    bilevel: bool = False,
    dpi: Optional[int] = None,
    overlay_dir: Optional[_Path] = None,
    report: Optional[_Path] = None,
    truth: Optional[_Path] = None,
) -> _Document: ...
def engine_error_record(scan: _Path, message: str, *, page: int = 1) -> _Document: ...
def scan_pixels(array: _ScanArray) -> npt.NDArray[np.uint8]: ...
def render_engine(
    *,
    paper: str = "a3",
    du_mm: float = 0.0,
    dv_mm: float = 0.0,
    main_scale_pct: float = 0.0,
    sub_scale_pct: float = 0.0,
    skew_mrad: float = 0.0,
    blur: float = 0.0,
    noise: float = 0.0,
    toner: int = 0,
    paper_level: int = 255,
    background: int = 255,
    seed: int = 0,
    turned_180: bool = False,
    bed_mm: float = 0.0,
    tilt_deg: float = 0.0,
    dpi: int = 600,
    rotate: int = 0,
    crop_top_mm: float = 0.0,
    crop_rear_mm: float = 0.0,
    crop_bottom_mm: float = 0.0,
    crop_front_mm: float = 0.0,
    line_mm: float = 0.0,
    line_px: float = 0.0,
    line_level: int = 0,
    stroke_u0_mm: float = 0.0,
    stroke_v0_mm: float = 0.0,
    stroke_u1_mm: float = 0.0,
    stroke_v1_mm: float = 0.0,
    stroke_px: float = 0.0,
    stroke_level: int = 0,
    perspective_deg: float = 0.0,
    perspective_side_deg: float = 0.0,
    misregister_dx_px: float = 0.0,
    misregister_dy_px: float = 0.0,
) -> tuple[npt.NDArray[np.uint8], _Document]: ...
def render_dp(
    *,
    paper: str = "a3",
    du_mm: float = 0.0,
    dv_mm: float = 0.0,
    sub_scale_pct: float = 0.0,
    skew_mrad: float = 0.0,
    blur: float = 0.0,
    noise: float = 0.0,
    toner: int = 0,
    paper_level: int = 255,
    background: int = 255,
    seed: int = 0,
    turned_180: bool = False,
    dpi: int = 600,
    crop_top_mm: float = 0.0,
    crop_rear_mm: float = 0.0,
    crop_bottom_mm: float = 0.0,
    crop_front_mm: float = 0.0,
    line_mm: float = 0.0,
    line_px: float = 0.0,
    line_level: int = 0,
    stroke_u0_mm: float = 0.0,
    stroke_v0_mm: float = 0.0,
    stroke_u1_mm: float = 0.0,
    stroke_v1_mm: float = 0.0,
    stroke_px: float = 0.0,
    stroke_level: int = 0,
    misregister_dx_px: float = 0.0,
    misregister_dy_px: float = 0.0,
    steps: _Steps = "1000,4233,4233",
) -> tuple[npt.NDArray[np.uint8], npt.NDArray[np.uint8], _Document]: ...
def write_printable_chart(path: _Path, *, kind: str = "engine", paper: str = "a3") -> None: ...
