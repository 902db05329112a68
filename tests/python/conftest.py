import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

BIN = pathlib.Path(os.environ.get("TORVEX_BIN", pathlib.Path(__file__).parents[2] / "build" / "bin")).resolve()

TYPES = ["UYVY-8", "RGB-565", "RAW-8", "YUY2-8", "YVYU-8", "VYUY-8", "RAW-10", "RAW-12",
         "UYVY-16", "VYUY-16", "YUY2-16"]
WRITTEN_TYPES = ["UYVY-8", "YUY2-8", "RAW-8", "RAW-10", "RAW-12", "VYUY-8", "YVYU-8"]

HEADER = np.dtype([("width", "<i4"), ("height", "<i4"), ("bit_depth", "<i2"), ("reserved0", "<i2"),
                   ("reserved1", "<i4"), ("frame_number", "<i4"), ("data_size", "<u4"),
                   ("type", "<i4"), ("reserved2", "<i4", 3)])


def run(*arguments, **options):
    return subprocess.run([str(a) for a in arguments], check=True, capture_output=True, **options)


@pytest.fixture
def make_sample(tmp_path):
    """An FRM capture of torvex-make-sample."""
    def make(type_name, size, frames=3, name=None):
        path = tmp_path / (name or f"{type_name}-{size}.frm")
        run(BIN / "torvex-make-sample", "--type", type_name, "--size", size, "--frames", frames, path)
        return path
    return make


@pytest.fixture
def converter():
    def convert(*arguments):
        return run(BIN / "torvex-convert", *arguments)
    return convert


def ffmpeg_bgr(path, width, height):
    """Every frame of an AVI as ffmpeg decodes it to bgr24, top row first."""
    out = run(shutil.which("ffmpeg"), "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgr24",
              "-")
    return np.frombuffer(out.stdout, np.uint8).reshape(-1, height, width, 3)


def records_of(path):
    """(header, data bytes) of each whole record, read with NumPy alone."""
    data = pathlib.Path(path).read_bytes()
    offset, records = 0, []
    while offset + HEADER.itemsize <= len(data):
        header = np.frombuffer(data, HEADER, 1, offset)[0]
        start = offset + HEADER.itemsize
        records.append((header, data[start:start + int(header["data_size"])]))
        offset = start + int(header["data_size"])
    return records
