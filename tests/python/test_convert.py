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


def test_convert_takes_a_mosaic_and_a_range_as_the_command_line_does(make_sample, tmp_path,
                                                                      converter):
    source = make_sample("RAW-8", "16x8", frames=6)
    capture = torvex.open(source)
    avi = tmp_path / "part.avi"
    result = torvex.convert(source, avi, bayer="RGGB:bilinear", range="1+3")
    assert result["frames"] == 3
    # The frames ffmpeg reads are those records demosaiced, and the same file
    # as the command line writes.
    expected = np.stack([capture[i].bgr(bayer="RGGB:bilinear") for i in (1, 2, 3)])
    assert np.array_equal(ffmpeg_bgr(avi, 16, 8), expected)
    converter("-q", "--bayer", "RGGB", "--demosaic", "bilinear", "--range", "1+3", source,
              tmp_path / "cli.avi")
    assert (tmp_path / "cli.avi").read_bytes() == avi.read_bytes()

    # By frame numbers: records 4 and 5.
    numbered = torvex.convert(source, tmp_path / "numbered.avi", bayer="RGGB",
                              record_numbers="4-")
    assert numbered["frames"] == 2
    assert np.array_equal(ffmpeg_bgr(tmp_path / "numbered.avi", 16, 8),
                          np.stack([capture[i].bgr(bayer="RGGB") for i in (4, 5)]))

    # Back to FRM: each pixel's filter colour, the records of the range again.
    back = torvex.convert(avi, tmp_path / "back.frm", bayer="RGGB", range="1-")
    assert back["frames"] == 2
    records = torvex.open(tmp_path / "back.frm")
    assert [r.type for r in records] == ["RAW-8", "RAW-8"]
    assert [r.frame_number for r in records] == [1, 2]
    for record, original in zip(records, (capture[2], capture[3])):
        assert np.array_equal(record.raw(), original.raw())

    for options in ({"range": "6-"}, {"record_numbers": "9-"}, {"range": "x"},
                    {"range": "1-", "record_numbers": "1-"}, {"bayer": "RGBG"}):
        with pytest.raises(ValueError):
            torvex.convert(source, tmp_path / "refused.avi", **options)
    assert not (tmp_path / "refused.avi").exists()
