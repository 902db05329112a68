import json
import pathlib
import threading

import numpy as np
import pytest

import torvex
from conftest import TYPES, ffmpeg_bgr, records_of, run

PAIR_ORDERS = {"UYVY-8": "uyvy", "UYVY-16": "uyvy", "YUY2-8": "yuyv", "YUY2-16": "yuyv",
               "YVYU-8": "yvyu", "VYUY-8": "vyuy", "VYUY-16": "vyuy"}


@pytest.mark.parametrize("size", ["6x4", "5x3"])
@pytest.mark.parametrize("type_name", TYPES)
def test_raw_views_the_records_bytes(make_sample, type_name, size):
    path = make_sample(type_name, size)
    capture = torvex.open(path)
    width, height = map(int, size.split("x"))
    expected = records_of(path)
    assert len(capture) == len(expected)
    for record, (header, data) in zip(capture, expected):
        assert (record.width, record.height, record.type, record.bit_depth, record.frame_number,
                record.data_size) == (width, height, type_name, header["bit_depth"],
                                      header["frame_number"], header["data_size"])
        raw = record.raw()
        assert not raw.flags.writeable and not raw.flags.owndata
        if type_name in PAIR_ORDERS:
            row = 4 * ((width + 1) // 2)
            assert raw.shape == (height, width, 2) and raw.dtype == np.uint8
            assert raw.strides == (row, 2, 1)
            rows = np.frombuffer(data, np.uint8, row * height).reshape(height, row)
            assert np.array_equal(raw.reshape(height, -1), rows[:, :2 * width])
        elif type_name == "RAW-8":
            assert raw.shape == (height, width) and raw.dtype == np.uint8
            assert np.array_equal(raw, np.frombuffer(data, np.uint8, width * height).reshape(height, width))
        else:
            assert raw.dtype == np.dtype(">u2") and raw.shape == (height, width)
            words = np.frombuffer(data, ">u2", width * height).reshape(height, width)
            assert np.array_equal(raw, words)
            native = record.raw(native=True)
            assert native.dtype == np.dtype("=u2") and native.flags.writeable
            assert np.array_equal(native, words)


def test_raw_is_no_copy(make_sample):
    capture = torvex.open(make_sample("UYVY", "8x2"))
    a, b = capture[1].raw(), capture[1].raw()
    assert a.__array_interface__["data"][0] == b.__array_interface__["data"][0]
    assert a.__array_interface__["data"][0] - capture[0].raw().__array_interface__["data"][0] == \
        capture[1].offset - capture[0].offset
    with pytest.raises(ValueError):
        a[0, 0, 0] = 1


@pytest.mark.parametrize("flip", [True, False])
@pytest.mark.parametrize("size", ["6x4", "5x3"])
@pytest.mark.parametrize("type_name", TYPES)
def test_bgr_is_the_converters_avi_as_ffmpeg_reads_it(make_sample, converter, tmp_path, type_name,
                                                      size, flip):
    path = make_sample(type_name, size)
    avi = tmp_path / "out.avi"
    converter(path, avi, *([] if flip else ["--no-flip"]))
    width, height = map(int, size.split("x"))
    shown = ffmpeg_bgr(avi, width, height)
    pictures = [record.bgr(flip=flip) for record in torvex.open(path)]
    assert all(p.shape == (height, width, 3) and p.dtype == np.uint8 for p in pictures)
    assert np.array_equal(np.stack(pictures), shown)


# The decoding's worked examples: eight bytes of one row, and the pixels (B, G, R).
EXAMPLES = [
    ("UYVY-8", [100, 50, 150, 60, 120, 70, 200, 80],
     [(0, 43, 80), (28, 32, 125), (55, 21, 170), (65, 31, 180)]),
    ("UYVY-16", [100, 50, 150, 60, 120, 70, 200, 80],
     [(0, 43, 80), (28, 32, 125), (55, 21, 170), (65, 31, 180)]),
    ("YUY2-8", [100, 50, 150, 60, 120, 70, 200, 80],
     [(0, 175, 4), (29, 214, 68), (17, 174, 52), (97, 254, 132)]),
    ("VYUY-16", [100, 50, 150, 60, 120, 70, 200, 80],
     [(88, 62, 10), (143, 56, 34), (197, 50, 58), (207, 60, 68)]),
    ("YVYU-8", [100, 50, 150, 60, 120, 70, 200, 80],
     [(0, 179, 0), (47, 218, 54), (34, 177, 38), (114, 255, 118)]),
    ("RAW-10", [0x12, 0x34, 0x80, 0x01], [(141,) * 3, (0,) * 3]),
    ("RAW-12", [0x12, 0x34, 0x12, 0x34], [(35,) * 3, (35,) * 3]),
    # The 5- and 6-bit fields widen by bit replication.
    ("RGB-565", [0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x84, 0x10],
     [(255, 0, 0), (0, 255, 0), (0, 0, 255), (132, 130, 132)]),
]


@pytest.mark.parametrize("type_name,row,pixels", EXAMPLES)
def test_bgr_of_worked_examples(tmp_path, type_name, row, pixels):
    width = len(pixels)
    raw = np.array(row, np.uint8)
    if type_name.startswith(("RAW-1", "RGB")):
        raw = raw.view(">u2").reshape(1, width)
    else:
        raw = raw.reshape(1, width, 2)
    path = tmp_path / "example.frm"
    torvex.write(path, [raw], type=type_name)
    record = torvex.open(path)[0]
    assert record.bgr().tolist() == [list(map(list, pixels))]
    assert np.array_equal(record.raw(), raw)


def test_as_type_and_bayer(make_sample):
    record = torvex.open(make_sample("RAW-8", "8x6"))[0]
    grey = record.bgr()
    assert np.array_equal(grey[..., 0], record.raw()) and np.array_equal(grey[..., 0], grey[..., 2])
    assert not np.array_equal(record.bgr(as_type="UYVY"), grey)
    colour = record.bgr(bayer="RGGB")
    assert colour.shape == grey.shape and not np.array_equal(colour, grey)
    assert not np.array_equal(record.bgr(bayer="RGGB:bilinear"), colour)
    # The pattern names the record's first row whatever the flip.
    assert np.array_equal(record.bgr(bayer="RGGB", flip=False), colour[::-1])
    with pytest.raises(ValueError):
        record.bgr(bayer="RGBG")
    with pytest.raises(ValueError):
        torvex.open(make_sample("UYVY", "8x6"))[0].bgr(bayer="RGGB")


def test_sequence_protocol(make_sample):
    capture = torvex.open(make_sample("RAW-8", "4x2", frames=5))
    assert [r.index for r in capture] == [0, 1, 2, 3, 4]
    assert capture[-1].index == 4 and capture[-5].index == 0
    assert [r.index for r in capture[1:4:2]] == [1, 3]
    assert [r.index for r in capture[::-2]] == [4, 2, 0]
    with pytest.raises(IndexError):
        capture[5]
    with pytest.raises(IndexError):
        capture[-6]


def test_cut_short_capture_gap_and_sizes(tmp_path, converter):
    path = tmp_path / "mixed.frm"
    first = np.arange(6 * 4, dtype=np.uint8).reshape(4, 6)
    torvex.write(path, [first, first], type="RAW-8", frame_numbers=[7, 8])
    second = np.full((3, 10), 200, np.uint8)
    torvex.write(path, [second, second], type="RAW-8", frame_numbers=[12, 13], append=True)
    data = path.read_bytes()
    # The last record keeps 2 of its 3 rows and 5 bytes more.
    path.write_bytes(data[:len(data) - 64 + 25])
    capture = torvex.open(path)
    assert [(r.width, r.height) for r in capture] == [(6, 4), (6, 4), (10, 3), (10, 3)]
    assert capture.gaps == [(9, 3)]
    last = capture[-1]
    assert (last.kind, last.whole, last.data_held) == ("cut_short", False, 25)
    assert [r.kind for r in capture[:3]] == ["whole"] * 3
    assert np.array_equal(last.raw(), second[:2])
    picture = last.bgr()
    # Pixels whose bytes are there are decoded, the rest is black.
    assert (picture[:2] == 200).all() and (picture[2, :5] == 200).all()
    assert (picture[2, 5:] == 0).all()
    listed = json.loads(converter("--info", "--json", path).stdout)["files"][0]
    del listed["path"]
    assert torvex.info(path) == listed


def test_trailing_piece_of_a_header(tmp_path):
    path = tmp_path / "piece.frm"
    torvex.write(path, [np.zeros((2, 2), np.uint8)], type="RAW-8")
    with open(path, "ab") as file:
        file.write(b"\1" * 7)
    capture = torvex.open(path)
    assert len(capture) == 1 and capture.trailing_bytes == 7


@pytest.mark.parametrize("codec", [["-c:v", "png", "-pix_fmt", "rgb24"],
                                   ["-c:v", "rawvideo", "-pix_fmt", "bgr24"]])
def test_avi_from_ffmpeg(tmp_path, codec, converter):
    avi = tmp_path / "clip.avi"
    run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=34x18:rate=25", "-frames:v", "4",
        *codec, avi)
    video = torvex.open(avi)
    # A top-down bitmap stream has a negative height in its format.
    assert (len(video), video.width, abs(video.height), video.rate, video.scale) == (4, 34, 18, 25, 1)
    frames = np.stack([frame.bgr() for frame in video])
    assert np.array_equal(frames, ffmpeg_bgr(avi, 34, 18))
    assert video[-1].position == 3
    listed = json.loads(converter("--info", "--json", avi).stdout)["files"][0]
    del listed["path"]
    assert torvex.info(avi) == listed


def test_errors_name_file_and_cause(tmp_path):
    missing = tmp_path / "missing.frm"
    with pytest.raises(torvex.ReadError) as raised:
        torvex.open(missing)
    assert raised.value.file == str(missing) and raised.value.cause == "No such file or directory"
    assert raised.value.errno == 2 and isinstance(raised.value, torvex.Error)
    with pytest.raises(torvex.ReadError) as raised:
        torvex.open(tmp_path / "clip.avi")
    assert raised.value.file == str(tmp_path / "clip.avi")
    with pytest.raises(torvex.ReadError):
        torvex.info(tmp_path / "notes.txt")
    (tmp_path / "junk.avi").write_bytes(b"RIFF\0\0\0\0XXXX")
    with pytest.raises(torvex.ReadError) as raised:
        torvex.open(tmp_path / "junk.avi")
    assert raised.value.cause


def test_readers_from_several_threads(make_sample):
    capture = torvex.open(make_sample("YUY2", "64x32", frames=8))
    serial = [r.bgr() for r in capture]
    results = [None] * 8

    def decode(i):
        results[i] = [r.bgr() for r in capture]

    threads = [threading.Thread(target=decode, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(all(np.array_equal(a, b) for a, b in zip(result, serial)) for result in results)
