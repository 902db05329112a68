"""FRM captures and AVI files in Python.

FRM records as NumPy arrays that view the file without a copy, the
converter's exact decoding and encoding of their pictures, the frames of the
AVI files it reads, and its conversions::

    import torvex

    capture = torvex.open("cap.frm")
    first = capture[0]
    first.width, first.height, first.type      # 1920, 1080, 'UYVY-8'
    pairs = first.raw()                       # uint8 (1080, 1920, 2), no copy
    image = first.bgr()                       # uint8 (1080, 1920, 3), as shown
    torvex.convert("cap.frm", "cap.avi", fps="30000/1001")

Paths are str, bytes or os.PathLike.
"""

from __future__ import annotations

import os
from typing import Callable, Iterable, Union

import numpy

from . import _torvex
from ._errors import ConversionError, Error, ReadError, WriteError
from ._torvex import Capture, Record, Video, VideoFrame

__all__ = [
    "Capture", "ConversionError", "Error", "ReadError", "Record", "Video", "VideoFrame",
    "WriteError", "convert", "info", "open", "write",
]

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def open(path: Path) -> Capture | Video:  # noqa: A001 - the module's own open
    """Opens an FRM capture (a Capture of Records) or an AVI file (a Video of
    VideoFrames), told from the file's name as the converter tells it
    (".frm" or ".avi" in the name, in any case).

    Raises ReadError with the file and the cause when it cannot be read."""
    return _torvex.open(os.fsencode(path))


def info(path: Path) -> dict:
    """What ``torvex-convert --info --json`` prints for the file, as a
    dictionary: the entry of its "files" list without "path".

    Raises ReadError where the command line's entry holds "error"."""
    return _torvex.info(os.fsencode(path))


def write(path: Path, frames: Iterable[numpy.ndarray], type: str | int = "UYVY",
          frame_numbers: Iterable[int] | None = None, flip: bool = True,
          append: bool = False) -> int:
    """Writes one FRM record for each array of ``frames`` and gives the number
    written.

    Each array is either a BGR picture, uint8 (H, W, 3) with row 0 at the top,
    encoded as the converter encodes AVI frames (with flip=False the bottom
    row becomes the record's first), or a picture in the layout that
    Record.raw() gives for ``type`` (uint8 (H, W, 2) of even width for the
    4:2:2 types, uint8 (H, W) for RAW-8, uint16 (H, W) of either byte order
    for RGB-565, RAW-10 and RAW-12), written as it is. The headers are set as
    the converter sets them: bitDepth of the type, dataSize with the fill up
    to a multiple of 64, reserved fields 0. ``type`` is a name as --type takes
    it or a code 0..10.

    Frame numbers count from 0, or, with append=True, on from the last record
    of the file, unless ``frame_numbers`` gives them. append=True adds to the
    file (creating it when there is none); otherwise the file is replaced.
    The GIL is released while each record is encoded and written.

    Raises WriteError with the file and the cause."""
    return _torvex.write(os.fsencode(path), frames, type, frame_numbers, flip, append)


def convert(source: Path, destination: Path, *, flip: bool = True,
            fps: str | float | None = None, type: str | None = None, force: bool = False,
            progress: Callable[[int, int], object] | None = None, bayer: str | None = None,
            range: str | None = None, record_numbers: str | None = None) -> dict:
    """Runs the conversion ``torvex-convert SOURCE DESTINATION`` runs, in this
    process, with the GIL released. The options by name:

    - flip=False: --no-flip;
    - fps="30000/1001" or fps=29.97: --fps (FRM to AVI);
    - type="RAW-10", "auto": --type;
    - force=True: --force (an existing destination is replaced; without it
      the conversion refuses);
    - bayer="RGGB" (or "BGGR", "GRBG", "GBRG", with ":bilinear" for the
      bilinear method): --bayer and --demosaic, as Record.bgr takes it;
    - range="1+3", "2-5", "4-": --range; record_numbers="10-20", "10-":
      --record-numbers (FRM to AVI);
    - progress: called as progress(frame, total) on the calling thread after
      each frame; an exception it raises stops the run and is raised here.

    A destination that is a folder takes the output under the source's name.
    Ctrl-C stops the run after the frame in hand, its files finished, and
    raises KeyboardInterrupt.

    Gives {"files": [(path, frames), ...], "frames": total, "warnings":
    [lines], "stopped": False}. Raises ConversionError with the message, the
    file, the cause and the run's ``failures``; ValueError for options the
    command line refuses."""
    return _torvex.convert(os.fsencode(source), os.fsencode(destination), flip, fps, type,
                           force, progress, bayer, range, record_numbers)
