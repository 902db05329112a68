import re
import signal

import numpy as np
import pytest

import torvex
from conftest import ffmpeg_bgr


def test_convert_with_options_and_progress(make_sample, tmp_path):
    source = make_sample("UYVY", "16x8", frames=4)
    seen = []
    result = torvex.convert(source, tmp_path / "out.avi", fps="30000/1001", flip=False,
                            progress=lambda frame, total: seen.append((frame, total)))
    assert result == {"files": [(str(tmp_path / "out.avi"), 4)], "frames": 4, "warnings": [],
                      "stopped": False}
    assert seen == [(0, 4), (1, 4), (2, 4), (3, 4)]
    video = torvex.open(tmp_path / "out.avi")
    assert (video.rate, video.scale) == (30000, 1001)
    assert np.array_equal(video[2].bgr(), torvex.open(source)[2].bgr(flip=False))
    back = torvex.convert(tmp_path / "out.avi", tmp_path / "back.frm", type="RAW-10", flip=False)
    assert back["frames"] == 4
    assert {r.type for r in torvex.open(tmp_path / "back.frm")} == {"RAW-10"}


def test_convert_failures_carry_message_file_and_cause(make_sample, tmp_path):
    with pytest.raises(torvex.ConversionError) as raised:
        torvex.convert(tmp_path / "missing.frm", tmp_path / "out.avi")
    assert raised.value.file == str(tmp_path / "missing.frm")
    assert raised.value.cause == "No such file or directory" and raised.value.failures
    source = make_sample("RAW-8", "8x8")
    (tmp_path / "taken.avi").write_bytes(b"keep")
    with pytest.raises(torvex.ConversionError):
        torvex.convert(source, tmp_path / "taken.avi")
    assert (tmp_path / "taken.avi").read_bytes() == b"keep"
    assert torvex.convert(source, tmp_path / "taken.avi", force=True)["frames"] == 3
    with pytest.raises(ValueError):
        torvex.convert(source, tmp_path / "x.avi", fps="0")
    with pytest.raises(ValueError):
        torvex.convert(source, tmp_path / "x.txt")


def test_cut_short_record_warns(make_sample, tmp_path):
    source = make_sample("UYVY", "16x8", frames=2)
    source.write_bytes(source.read_bytes()[:-100])
    result = torvex.convert(source, tmp_path / "out.avi")
    assert result["frames"] == 2 and len(result["warnings"]) == 1


@pytest.mark.parametrize("stop", ["interrupt", "exception"])
def test_stopped_run_finishes_its_file(make_sample, tmp_path, stop):
    source = make_sample("UYVY", "16x8", frames=10)
    destination = tmp_path / "out.avi"

    def progress(frame, total):
        if frame == 3:
            if stop == "interrupt":
                signal.raise_signal(signal.SIGINT)
            else:
                raise RuntimeError("enough")

    with pytest.raises(KeyboardInterrupt if stop == "interrupt" else RuntimeError):
        torvex.convert(source, destination, progress=progress)
    frames = ffmpeg_bgr(destination, 16, 8)
    assert 3 <= len(frames) < 10
    assert np.array_equal(frames, np.stack([r.bgr() for r in torvex.open(source)[:len(frames)]]))
