import numpy as np
import pytest

import torvex
from conftest import TYPES, WRITTEN_TYPES, records_of, run


@pytest.mark.parametrize("type_name", TYPES)
def test_raw_arrays_write_the_capture_back_byte_for_byte(make_sample, tmp_path, type_name):
    path = make_sample(type_name, "6x5")
    copy = tmp_path / "copy.frm"
    capture = torvex.open(path)
    written = torvex.write(copy, (record.raw() for record in capture), type=type_name,
                           frame_numbers=[record.frame_number for record in capture])
    assert written == len(capture)
    picture = 5 * (6 if type_name == "RAW-8" else 12)
    row = picture // 5
    for (header, data), (copied_header, copied) in zip(records_of(path), records_of(copy),
                                                       strict=True):
        assert copied_header.tobytes() == header.tobytes()
        assert copied[:picture] == data[:picture]
        # The fill repeats the start of the last row, zeros past it, as the converter writes it.
        fill = len(copied) - picture
        assert copied[picture:] == (data[picture - row:picture] + bytes(fill))[:fill]


@pytest.mark.parametrize("flip", [True, False])
@pytest.mark.parametrize("size", ["40x3", "7x5"])
@pytest.mark.parametrize("type_name", WRITTEN_TYPES)
def test_bgr_arrays_encode_as_the_converter(converter, tmp_path, type_name, size, flip):
    avi = tmp_path / "clip.avi"
    converter_frm = tmp_path / "converter.frm"
    written = tmp_path / "written.frm"
    run("ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"testsrc2=size={size}:rate=10", "-frames:v", "3",
        "-c:v", "rawvideo", "-pix_fmt", "bgr24", avi)
    converter(avi, converter_frm, "--type", type_name, *([] if flip else ["--no-flip"]))
    torvex.write(written, (frame.bgr() for frame in torvex.open(avi)), type=type_name, flip=flip)
    assert written.read_bytes() == converter_frm.read_bytes()


def test_append_continues_the_frame_numbers(tmp_path):
    path = tmp_path / "grow.frm"
    grey = np.zeros((2, 4), np.uint8)
    torvex.write(path, [grey, grey], type="RAW-8", frame_numbers=[10, 11])
    torvex.write(path, [grey], type="RAW-8", append=True)
    torvex.write(tmp_path / "new.frm", [grey], type=2, append=True)
    assert [r.frame_number for r in torvex.open(path)] == [10, 11, 12]
    assert [r.frame_number for r in torvex.open(tmp_path / "new.frm")] == [0]
    torvex.write(path, [grey], type="RAW-8")
    assert len(torvex.open(path)) == 1


def test_header_fields_as_the_converter_sets_them(tmp_path):
    path = tmp_path / "fields.frm"
    torvex.write(path, [np.zeros((1, 40, 3), np.uint8), np.zeros((3, 10), ">u2")],
                 type="RAW-10", frame_numbers=[5, 6])
    first, second = torvex.open(path)
    assert (first.type, first.bit_depth, first.data_size, first.reserved) == \
        ("RAW-10", 10, 128, (0, 0, 0, 0, 0))
    assert (second.width, second.height, second.data_size) == (10, 3, 64)


@pytest.mark.parametrize("frame,type_name", [
    (np.zeros((2, 3, 2), np.uint8), "UYVY"),   # odd width of a 4:2:2 picture
    (np.zeros((2, 4), np.uint16), "RAW-8"),
    (np.zeros((2, 4, 2), np.uint8), "RAW-10"),
    (np.zeros(4, np.uint8), "RAW-8"),
    (np.zeros((2, 4, 3), np.float32), "UYVY"),
])
def test_arrays_of_another_layout_are_refused(tmp_path, frame, type_name):
    with pytest.raises(ValueError):
        torvex.write(tmp_path / "bad.frm", [frame], type=type_name)


def test_write_failure_names_file_and_cause(tmp_path):
    with pytest.raises(torvex.WriteError) as raised:
        torvex.write(tmp_path / "no" / "such.frm", [np.zeros((2, 2), np.uint8)], type="RAW-8")
    assert raised.value.file == str(tmp_path / "no" / "such.frm")
    assert raised.value.cause == "No such file or directory"
    with pytest.raises(ValueError):
        torvex.write(tmp_path / "x.frm", [], type="YUV")
